#include "sound/sound.h"

void sound_play(FarPtr, std::uint16_t, std::uint16_t) {}

#include "sound/sound.h"

std::uint8_t sound_ok;

void sound_init() { sound_ok = 0; }
void sound_stop() {}
void sound_done() {}
void clear_sound_data() { sound_ok = 0; }

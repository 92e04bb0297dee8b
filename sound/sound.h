#pragma once
// The Sound Blaster compatible card: set-up, looping playback, release.
#include "machine/far_ptr.h"

#include <cstdint>

extern std::uint8_t sound_ok;

void sound_init();
void sound_play(FarPtr buffer, std::uint16_t length, std::uint16_t rate);
void sound_stop();
void sound_done();

void clear_sound_data();

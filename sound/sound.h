#pragma once
// The Sound Blaster compatible card: set-up, looping playback, release.
#include "machine/far_ptr.h"

#include <cstdint>
#include <string_view>

// --- the card, from BLASTER
extern std::uint8_t sound_ok;
extern std::uint16_t base_port;
extern std::uint8_t irq_line;
extern std::uint8_t dma_channel;
extern std::uint16_t reset_port;
extern std::uint16_t read_data_port;
extern std::uint16_t write_port;
extern std::uint16_t write_status_port;
extern std::uint16_t read_status_port;
extern FarPtr saved_vector;
extern std::uint8_t irq_mask_bit;
extern std::uint8_t saved_mask_bit; // irq_mask_bit if the line was masked before set-up, else 0

// --- what plays
constexpr std::uint16_t block_size = 1000;
extern FarPtr play_buffer;
extern std::uint16_t play_length;
extern std::uint16_t play_rate;
extern std::uint16_t play_pos;

void sound_init();
// Sets base_port, irq_line and dma_channel from a BLASTER value; a missing field leaves 0.
// The base port takes the hex digits A to F too.
void sound_read_blaster(std::string_view value);
void sound_play(FarPtr buffer, std::uint16_t length, std::uint16_t rate);
void sound_stop();
void sound_done();

void dsp_write(std::uint8_t value);
void bios_wait(std::uint16_t microseconds);
void start_dma_block(FarPtr address, std::uint16_t count, std::uint16_t rate);
// Starts the block at play_pos and moves play_pos on to the next one.
void sound_next_block();
void sound_irq_handler();

void clear_sound_data();
void clear_playback_data();

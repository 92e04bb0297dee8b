#pragma once
#include "driver/state.h"
#include "machine/far_ptr.h"

#include <cstdint>
#include <string_view>

// The video BIOS's 8 x 14 character set, asked for at the first draw_text.
extern FarPtr rom_font;

// Draws text (at most 255 characters of code page 437) in one colour, each glyph pixel a
// scale_x x scale_y block, the first one at (x + 1, y + 1); coordinates wrap in 16 bits.
void draw_text(Page page, std::int16_t x, std::int16_t y, std::string_view text, std::uint8_t color,
               std::uint8_t scale_x, std::uint8_t scale_y);

void clear_text_data();

#pragma once
// The 320 x 200 256-colour screen, off-screen Pages, pixels, the retrace and the palette.
#include "driver/state.h"

#include <array>
#include <cstdint>

constexpr Page screen{0xA000, 0x0000};

// The live palette: 256 entries of red, green, blue, 0 to 255.
extern std::array<std::uint8_t, 768> palette;

void set_graphics_mode();
void set_text_mode();
void copy_page(Page src, Page dst);
void clear_page(Page page);
void put_pixel(Page page, std::int16_t x, std::int16_t y, std::uint8_t color);
std::uint8_t get_pixel(Page page, std::int16_t x, std::int16_t y);
void wait_retrace();
void upload_palette();

void clear_graphics_data();

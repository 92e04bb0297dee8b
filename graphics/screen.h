#pragma once
// The 320 x 200 256-colour screen, off-screen Pages, pixels, the retrace and the palette.
#include "driver/state.h"
#include "machine/pc.h"

#include <array>
#include <cstdint>

constexpr Page screen{0xA000, 0x0000};

// The live palette: 256 entries of red, green, blue, 0 to 255.
extern std::array<std::uint8_t, 768> palette;

void set_graphics_mode();
void set_text_mode();
void copy_page(Page src, Page dst);
void clear_page(Page page);

// Called hundreds of thousands of times a scene: inline.
inline std::uint16_t pixel_offset(std::int16_t x, std::int16_t y) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(y) * 320u +
                                      static_cast<std::uint16_t>(x));
}
inline void put_pixel(Page page, std::int16_t x, std::int16_t y, std::uint8_t color) {
    std::uint16_t offset = pixel_offset(x, y);
    if (offset >= kPageBytes) return;
    poke(page + offset, color);
}
inline std::uint8_t get_pixel(Page page, std::int16_t x, std::int16_t y) {
    return peek(page + pixel_offset(x, y));
}
void wait_retrace();
void upload_palette();

void clear_graphics_data();

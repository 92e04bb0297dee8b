#include "graphics/screen.h"

#include "machine/pc.h"

#include <cstring>

std::array<std::uint8_t, 768> palette;

void set_graphics_mode() {
    int10_set_mode(0x13);
}
void set_text_mode() {
    int10_set_mode(0x03);
}

void copy_page(Page src, Page dst) {
    auto from = block_read(src, kPageBytes);
    auto to = block_write(dst, kPageBytes);
    // 16000 four-byte words, lowest address first.
    for (std::size_t i = 0; i < kPageBytes; i += 4) std::memcpy(&to[i], &from[i], 4);
}

void clear_page(Page page) {
    auto to = block_write(page, kPageBytes);
    constexpr std::uint32_t zero = 0;
    for (std::size_t i = 0; i < kPageBytes; i += 4) std::memcpy(&to[i], &zero, 4);
}

static std::uint16_t pixel_offset(std::int16_t x, std::int16_t y) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(y) * 320u +
                                      static_cast<std::uint16_t>(x));
}

void put_pixel(Page page, std::int16_t x, std::int16_t y, std::uint8_t color) {
    std::uint16_t offset = pixel_offset(x, y);
    if (offset >= kPageBytes) return;
    poke(page + offset, color);
}

std::uint8_t get_pixel(Page page, std::int16_t x, std::int16_t y) {
    return peek(page + pixel_offset(x, y));
}

void wait_retrace() {
    while (port_in(0x3DA) & 8) {}
    while (!(port_in(0x3DA) & 8)) {}
}

void upload_palette() {
    for (int e = 0; e < 256; ++e) {
        port_out(0x3C8, static_cast<std::uint8_t>(e));
        port_out(0x3C9, palette[3 * e] >> 2);
        port_out(0x3C9, palette[3 * e + 1] >> 2);
        port_out(0x3C9, palette[3 * e + 2] >> 2);
    }
}

void clear_graphics_data() {
    palette.fill(0);
}

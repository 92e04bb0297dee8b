#include "graphics/rotozoom.h"

#include "machine/pc.h"

void rotozoom(Page src, Page dst, std::uint8_t angle, std::int16_t zoom) {
    const std::uint8_t* from = block_read(src, kPageBytes).data();
    std::uint8_t* to = block_write(dst, kPageBytes).data();
    const std::int32_t c = cos_table[angle];
    const std::int32_t s = sin_table[angle];
    const std::int32_t z = zoom;
    // A = (u s + v c) zoom and B = (u c - v s) zoom, exact in 32 bits; advanced by zoom s and
    // zoom c per column, which gives the same integers as computing them anew.
    for (std::int32_t y = 0; y < 200; ++y) {
        std::int32_t v = y - 100;
        std::int32_t a = (-160 * s) * z + (v * c) * z;
        std::int32_t b = (-160 * c) * z - (v * s) * z;
        std::uint8_t* row = to + y * 320;
        for (std::int32_t x = 0; x < 320; ++x, a += s * z, b += c * z) {
            std::int32_t sy = (a >> 14) + 100;
            if (static_cast<std::uint32_t>(sy) >= 200) continue;
            std::int32_t sx = (b >> 14) + 160;
            if (static_cast<std::uint32_t>(sx) >= 320) continue;
            row[x] = from[sy * 320 + sx];
        }
    }
}

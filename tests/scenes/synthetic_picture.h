#pragma once
// A stand-in for the decoded skull picture, laid out as the rotating picture scene reads it:
// 31 palette entries, one unread byte, 200 rows of 158 pixels. Its orientation shows at a
// glance: a frame, bands that darken downward, a block in the top-left corner.
#include "machine/far_ptr.h"

#include <cstdint>
#include <span>

constexpr std::uint8_t kMarkedPixel = 31; // only at picture (80, 100), the centre of page1

inline std::uint8_t synthetic_pixel(int x, int y) {
    if (x == 80 && y == 100) return kMarkedPixel;
    if (x < 4 || y < 4 || x >= 154 || y >= 196) return 30;
    if (x < 40 && y < 50) return 29;
    if (((x / 10) + (y / 10)) % 2 == 0) return 1;
    return static_cast<std::uint8_t>(2 + y * 26 / 200);
}

inline void write_synthetic_picture(std::span<std::uint8_t> buffer) {
    for (int n = 0; n < 31; ++n) {
        buffer[3 * n] = static_cast<std::uint8_t>(n * 8);
        buffer[3 * n + 1] = static_cast<std::uint8_t>(255 - n * 8);
        buffer[3 * n + 2] = static_cast<std::uint8_t>(n < 29 ? 96 : 255);
    }
    buffer[0] = 16, buffer[1] = 16, buffer[2] = 48; // entry 0: the surround
    buffer[93] = 0xEE;                              // not read
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 158; ++x) buffer[94 + y * 158 + x] = synthetic_pixel(x, y);
    for (std::size_t k = 31694; k < buffer.size(); ++k) buffer[k] = 0xDD; // not read either
}

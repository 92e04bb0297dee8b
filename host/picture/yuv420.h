#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace host::picture {

// 4:2:0 video from XRGB pixels, BT.709 with limited range (Y' 16 to 235, Cb and Cr 16 to
// 240), as the recordings use: each chroma sample from the mean of its 2 x 2 pixels.
// `frame` holds the Y plane, then Cb, then Cr: width * height * 3 / 2 bytes, both even.
void xrgb_to_yuv420(const std::uint32_t* pixels, std::size_t pitch, int width, int height,
                    std::span<std::uint8_t> frame);

// Rows [first, last) of such a frame (both even), row `first` at `rows`.
void xrgb_rows_to_yuv420(const std::uint32_t* rows, std::size_t pitch, int width, int height,
                         int first, int last, std::span<std::uint8_t> frame);

// The same conversion of one colour, for tables of colours.
struct Yuv {
    std::uint8_t y, cb, cr;
};
Yuv bt709_limited(int r, int g, int b);

} // namespace host::picture

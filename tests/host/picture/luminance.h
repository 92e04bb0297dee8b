#pragma once
// How bright a drawn picture looks, for the tests of the CRT look.
#include "host/picture/picture_drawer.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace crt_test {

using host::picture::Look;
using host::picture::Scaling;

// Light as the eye adds it up: the display's gamma undone, Rec. 709 weights.
inline double luminance(std::uint32_t p) {
    auto linear = [](std::uint32_t v) { return std::pow(v / 255.0, 2.2); };
    return 0.2126 * linear((p >> 16) & 0xFF) + 0.7152 * linear((p >> 8) & 0xFF) +
           0.0722 * linear(p & 0xFF);
}

inline std::vector<std::uint32_t> draw(const machine::Image& picture, bool crt, int w, int h) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    host::picture::PictureDrawer drawer;
    drawer.draw_picture(picture, Look{Scaling::Sharp, crt}, out.data(), static_cast<std::size_t>(w),
                        w, h);
    return out;
}

inline double mean_luminance(const std::vector<std::uint32_t>& pixels) {
    double sum = 0;
    for (std::uint32_t p : pixels) sum += luminance(p);
    return sum / static_cast<double>(pixels.size());
}

} // namespace crt_test

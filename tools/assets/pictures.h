#pragma once
// The two pictures of the demo, drawn from nothing but code.
#include "tools/pakfile/picture.h"

#include <cstdint>
#include <vector>

namespace assets {

pakfile::Picture draw_skull();
pakfile::Picture draw_zupip();

// Straight (not premultiplied) 8-bit RGBA, row after row from the top.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// The same skull for the desktop: square, size x size pixels, transparent around it.
RgbaImage draw_skull_icon(int size);

} // namespace assets

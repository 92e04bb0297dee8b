#pragma once
// A PNG file in memory, written with zlib alone so that the asset generator needs no image
// library; the same pixels give the same bytes.
#include "tools/assets/pictures.h"

#include <cstdint>
#include <vector>

namespace assets {

std::vector<std::uint8_t> png_bytes(const RgbaImage& image);

} // namespace assets

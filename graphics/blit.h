#pragma once
#include "driver/state.h"

#include <cstdint>

// Copies a width x height rectangle: opaque by rows (optionally upside down), or
// transparent over colours 0 and 85 (optionally mirrored left to right).
void blit_rect(std::uint16_t width, std::uint16_t height, Page src, std::uint16_t src_x,
               std::uint16_t src_y, Page dst, std::uint16_t dst_x, std::uint16_t dst_y,
               std::uint8_t opaque, std::uint8_t mirror, std::uint8_t flip);

#pragma once
#include "driver/state.h"

#include <cstdint>

// Draws src into dst turned by angle about (160, 100) and scaled by zoom / 128 (source pixels
// per destination pixel); destination pixels whose source lies outside the picture keep theirs.
void rotozoom(Page src, Page dst, std::uint8_t angle, std::int16_t zoom);

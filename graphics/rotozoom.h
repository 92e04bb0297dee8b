#pragma once
#include "driver/state.h"

#include <cstdint>

// Draws src into dst turned by angle about (160, 100) and scaled by zoom / 128 (source pixels
// per destination pixel); destination pixels whose source lies outside the picture keep theirs.
// Only the source columns from first_column up to end_column are taken: a picture narrower
// than the page, drawn over a cleared one, need not gather its blank sides.
void rotozoom(Page src, Page dst, std::uint8_t angle, std::int16_t zoom,
              std::int16_t first_column = 0, std::int16_t end_column = 320);

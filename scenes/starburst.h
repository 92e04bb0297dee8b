#pragma once
#include <cstdint>

// One burst on the screen: rings 0 to radius, 256 rays each, bright inside and dark at the rim.
void draw_burst(std::int16_t cx, std::int16_t cy, std::uint16_t radius);

#pragma once
#include <cstdint>

constexpr int kMaxBurstRadius = 19;
// The rings' offsets from the cosine and sine tables, before the first burst.
void make_burst_rings();
// One burst on the screen (radius at most kMaxBurstRadius): rings 0 to radius, 256 rays each,
// bright inside and dark at the rim.
void draw_burst(std::int16_t cx, std::int16_t cy, std::uint16_t radius);

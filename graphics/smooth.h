#pragma once
#include "driver/state.h"

#include <cstdint>

// Each pixel of the run becomes (sum of its four neighbours, less decay when the sum is at
// least decay) / 4, stored at once at pixel + dest_offset, so later pixels see earlier results.
// Neighbours outside the 64000-byte page read as 0.
void smooth_span(Page page, std::uint16_t start, std::uint16_t count, std::uint16_t decay,
                 std::int16_t dest_offset);

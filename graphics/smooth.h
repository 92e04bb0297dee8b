#pragma once
#include "driver/state.h"

#include <cstdint>

// Each pixel of the run becomes (sum of its four neighbours, less decay when the sum is at
// least decay) / 4, stored at once at pixel + dest_offset, so later pixels see earlier results.
// Neighbours outside the 64000-byte page read as 0.
//
// smooth_span_plain is that definition, one pixel after the other. smooth_span gives the same
// pages faster: in place each result is the next pixel's left neighbour, and the chain's links
// fold by floor((floor((L + a) / 4) + b) / 4) = floor((L + a + 4 b) / 16), so several results
// follow from one left neighbour at once; and a block whose neighbours are all zero comes out
// zero, so it is only cleared.
void smooth_span(Page page, std::uint16_t start, std::uint16_t count, std::uint16_t decay,
                 std::int16_t dest_offset);
void smooth_span_plain(Page page, std::uint16_t start, std::uint16_t count, std::uint16_t decay,
                       std::int16_t dest_offset);

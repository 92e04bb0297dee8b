#pragma once
#include "host/picture/scaling.h"

#include <cstdint>
#include <vector>

namespace host::picture {

// For each output column (or row) of a picture, the source pixels it shows: `first`, and
// `second` with `weight` of 256 (0 when the output pixel lies inside one source pixel).
struct AxisSample {
    int first = 0;
    int second = 0;
    int weight = 0;
};

// Nearest neighbour: output pixel p shows the source pixel under its centre.
std::vector<AxisSample> nearest_axis(int source, int output);

// Area coverage: output pixel p is the share of each source pixel it covers. Enlarging
// (output >= source), every source pixel covers exactly output / source output pixels in all
// and at most two source pixels meet in one output pixel; shrinking falls back to nearest.
std::vector<AxisSample> coverage_axis(int source, int output);

// The map a scaling draws with: area coverage for sharp, nearest neighbour for the others.
std::vector<AxisSample> axis_for(Scaling scaling, int source, int output);

} // namespace host::picture

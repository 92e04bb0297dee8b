#pragma once
#include "host/picture/rect.h"

#include <optional>
#include <string_view>

namespace host::picture {

// How the machine's picture is enlarged to the output. All three keep the 4:3 of a VGA
// monitor, on which 320 x 200 pixels are shown 1.2 times as tall as wide.
//  - Integer: the largest whole multiple of 320 x 240 that fits, nearest neighbour.
//  - Sharp: the largest 4:3 area; each output pixel is the share of the source pixels it
//    covers, so pixels stay crisp squares, only the seams between them are blended, and every
//    source row and column is exactly as thick as the next.
//  - Fit: the largest 4:3 area, nearest neighbour (rows alternate in thickness).
enum class Scaling { Integer, Sharp, Fit };

inline constexpr Scaling kDefaultScaling = Scaling::Sharp;

std::optional<Scaling> parse_scaling(std::string_view name);
const char* scaling_name(Scaling scaling);
// The one after it, as a key cycles through them.
Scaling next_scaling(Scaling scaling);

// One step of integer scaling: 320 x 240 output pixels.
inline constexpr int kUnitWidth = 320;
inline constexpr int kUnitHeight = 240;

// Where the picture goes in an output of that size, centred. Integer below one step, like
// the others, takes the largest 4:3 area.
Rect picture_rect(Scaling scaling, int output_width, int output_height);

} // namespace host::picture

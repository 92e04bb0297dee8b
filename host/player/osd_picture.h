#pragma once
#include "host/player/player.h"
#include "machine/image.h"

namespace host {

// Draws the on-screen display over a rendered picture (never into display memory): two lines
// of a small 5 x 7 font on a dark band at the top, in whole steps of the picture's size so
// that it stays crisp wherever the picture is scaled to.
void draw_osd(machine::Image& picture, const OsdState& osd);

// The two lines drawn: the scene, then time, retrace and state.
std::array<std::string, 2> osd_lines(const OsdState& osd);

} // namespace host

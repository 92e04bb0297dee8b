#pragma once
#include "host/player/player.h"
#include "machine/image.h"

namespace host {

// Draws the on-screen display over a rendered picture (never into display memory): two lines
// of a small 5 x 7 font on a dark band at the top, in whole steps of the picture's size so
// that it stays crisp wherever the picture is scaled to; with the keys below it (osd.help).
// `at_bottom`: at the picture's foot instead, below the text screen's report.
void draw_osd(machine::Image& picture, const OsdState& osd, bool at_bottom = false);

// The two lines drawn: the scene, then time, retrace and state.
std::array<std::string, 2> osd_lines(const OsdState& osd);

} // namespace host

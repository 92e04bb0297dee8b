#pragma once
#include "host/picture/rect.h"

namespace host {

// The picture goes where picture::picture_rect places it in the window's picture area.

// The inspector's panel (640 x 480 in whole steps, at most half the window's width) and the
// picture's area: beside, on the right, when the picture keeps at least half the window's
// height left of it; over the picture otherwise (shrunk to fit a window smaller than it).
struct PanelPlacement {
    picture::Rect picture_area;
    picture::Rect panel;
    bool beside = false;
};
PanelPlacement place_panel(int output_width, int output_height);

// The initial scale when none is asked for: the largest that leaves a margin on the desktop.
int default_scale(int desktop_width, int desktop_height);

} // namespace host

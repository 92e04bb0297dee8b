#pragma once

namespace host {

// Where the picture goes in the window. Both display modes fill the same 4:3 area, as on a
// VGA monitor: 320 x 200 pixels are shown 1.2 times as tall as wide.
struct PictureRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// One step of integer scaling: 320 x 240 output pixels.
constexpr int kUnitWidth = 320;
constexpr int kUnitHeight = 240;

// The largest whole multiple of 320 x 240 that fits, centred; below one step, the largest
// 4:3 rectangle that fits.
PictureRect picture_rect(int output_width, int output_height);

// The inspector's panel (640 x 480 in whole steps, at most half the window's width) and the
// picture's area: beside, on the right, when the picture keeps at least half the window's
// height left of it; over the picture otherwise (shrunk to fit a window smaller than it).
struct PanelPlacement {
    PictureRect picture_area;
    PictureRect panel;
    bool beside = false;
};
PanelPlacement place_panel(int output_width, int output_height);

// The initial scale when none is asked for: the largest that leaves a margin on the desktop.
int default_scale(int desktop_width, int desktop_height);

} // namespace host

#include "host/window/window_layout.h"

#include "host/picture/scaling.h"

#include <algorithm>

namespace host {

PictureRect picture_rect(int output_width, int output_height) {
    picture::Rect r = picture::picture_rect(picture::Scaling::Integer, output_width, output_height);
    return {r.x, r.y, r.w, r.h};
}

int default_scale(int desktop_width, int desktop_height) {
    // Leave a tenth of the desktop for the title bar, panels and some air around the window.
    int scale =
        std::min(desktop_width * 9 / 10 / kUnitWidth, desktop_height * 9 / 10 / kUnitHeight);
    return std::max(scale, 1);
}

} // namespace host

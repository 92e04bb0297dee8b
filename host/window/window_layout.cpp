#include "host/window/window_layout.h"

#include <algorithm>

namespace host {

PictureRect picture_rect(int output_width, int output_height) {
    int scale = std::min(output_width / kUnitWidth, output_height / kUnitHeight);
    int w = 0, h = 0;
    if (scale >= 1) {
        w = scale * kUnitWidth;
        h = scale * kUnitHeight;
    } else if (output_width * 3 <= output_height * 4) {
        w = std::max(output_width, 0);
        h = w * 3 / 4;
    } else {
        h = std::max(output_height, 0);
        w = h * 4 / 3;
    }
    return {(output_width - w) / 2, (output_height - h) / 2, w, h};
}

int default_scale(int desktop_width, int desktop_height) {
    // Leave a tenth of the desktop for the title bar, panels and some air around the window.
    int scale =
        std::min(desktop_width * 9 / 10 / kUnitWidth, desktop_height * 9 / 10 / kUnitHeight);
    return std::max(scale, 1);
}

} // namespace host

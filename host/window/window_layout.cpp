#include "host/window/window_layout.h"

#include "host/picture/scaling.h"

#include <algorithm>

namespace host {

PanelPlacement place_panel(int w, int h) {
    constexpr int kPanelWidth = 640, kPanelHeight = 480;
    PanelPlacement p;
    // At most half the width for the panel; beside, the picture keeps half the height or more.
    int scale = std::max(1, std::min(w / 2 / kPanelWidth, h / kPanelHeight));
    if (w >= 2 * kPanelWidth && w - kPanelWidth * scale >= h * 2 / 3) {
        p.beside = true;
        p.panel = {w - kPanelWidth * scale, std::max(0, (h - kPanelHeight * scale) / 2),
                   kPanelWidth * scale, kPanelHeight * scale};
        p.picture_area = {0, 0, w - p.panel.w, h};
        return p;
    }
    p.picture_area = {0, 0, w, h};
    scale = std::min(w / kPanelWidth, h / kPanelHeight);
    int pw = kPanelWidth * scale, ph = kPanelHeight * scale;
    if (scale < 1) {
        ph = std::min(h, w * 3 / 4);
        pw = ph * 4 / 3;
    }
    p.panel = {(w - pw) / 2, (h - ph) / 2, pw, ph};
    return p;
}

int default_scale(int desktop_width, int desktop_height) {
    // Leave a tenth of the desktop for the title bar, panels and some air around the window.
    int scale = std::min(desktop_width * 9 / 10 / picture::kUnitWidth,
                         desktop_height * 9 / 10 / picture::kUnitHeight);
    return std::max(scale, 1);
}

} // namespace host

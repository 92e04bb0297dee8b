#pragma once
#include "host/inspector/inspector_view.h"
#include "host/picture/rect.h"
#include "machine/image.h"

#include <optional>

namespace host::inspector {

// The panel is laid out on a 640 x 480 grid and drawn in whole steps of it, so that its text
// (the machine's own 8 x 14 font) stays crisp at any size.
inline constexpr int kPanelWidth = 640;
inline constexpr int kPanelHeight = 480;

// The largest whole step of the panel that fits width x height (at least 1).
int panel_scale(int width, int height);

// Draws the panel for `view` into `out`, made kPanelWidth * scale x kPanelHeight * scale.
void draw_panel(const InspectorView& view, machine::Image& out, int scale);

// The palette entry at (x, y) of a panel drawn at `scale`, if the point is on a swatch.
std::optional<int> palette_entry_at(int x, int y, int scale);

// Where things are on the panel grid, for tests and pointers.
picture::Rect palette_swatch(int entry); // the colour part of its swatch
picture::Rect page_picture(int slot);    // slot 0 is display memory
inline constexpr int kPageSlots = 6;

} // namespace host::inspector

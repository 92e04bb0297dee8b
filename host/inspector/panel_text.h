#pragma once
#include "host/inspector/inspector_view.h"

#include <string>
#include <vector>

namespace host::inspector {

// The panel as lines of terminal text: the palette as a 16 x 16 grid of coloured swatches
// (24-bit colour escapes; the entries written in the last frame marked "<>", the selected
// one "[]"), the busy share of the last frames as a row of bars, and the figures of the
// sound, the time and the interrupt controller. Every line is at most `columns` wide.
std::vector<std::string> panel_text(const InspectorView& view, int columns = 80);

// The same without colour, as a plain text file shows it (the swatches as hex components).
std::vector<std::string> panel_plain_text(const InspectorView& view, int columns = 80);

} // namespace host::inspector

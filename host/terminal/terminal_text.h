#pragma once
#include "host/terminal/terminal_canvas.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

// The 80 x 25 text screen written as text: code page 437 as UTF-8 in the PC's 16 colours,
// the terminal's cursor where the PC's is. Only changed cells are written again.
class TerminalTextScreen {
  public:
    explicit TerminalTextScreen(TerminalCanvas::Colours colours) : colours_(colours) {}

    void resize(int columns, int rows);
    void invalidate() { previous_.clear(); }

    // `cells` holds character and attribute bytes, 80 x 25 of them, as at B800:0000.
    std::string draw(std::span<const std::uint8_t> cells, int cursor_row, int cursor_column);

  private:
    TerminalCanvas::Colours colours_;
    int columns_ = 80;
    int rows_ = 25;
    std::vector<std::uint8_t> previous_;
};

} // namespace host

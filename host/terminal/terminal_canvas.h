#pragma once
#include "machine/image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Draws pictures into a character terminal: each cell is an upper half block whose foreground
// is the upper pixel and whose background the lower one. Only cells that changed since the
// last frame are written again.
class TerminalCanvas {
  public:
    enum class Colours { TrueColour, Palette256 };

    TerminalCanvas(int columns, int rows, Colours colours);

    // A new terminal size: the next frame is drawn whole.
    void resize(int columns, int rows);
    void invalidate() { previous_.clear(); }

    // The escape sequences that turn the last frame into this picture, scaled to fit at 4:3
    // (a cell is about twice as tall as wide) and centred.
    std::string draw(const machine::Image& picture);

    // Where the picture lands, in cells.
    int picture_columns() const { return picture_columns_; }
    int picture_rows() const { return picture_rows_; }
    int left() const { return left_; }
    int top() const { return top_; }

    static std::uint8_t palette_index(std::uint8_t r, std::uint8_t g, std::uint8_t b);

  private:
    struct Cell {
        std::uint8_t upper[3];
        std::uint8_t lower[3];
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    void layout();
    void append_colour(std::string& out, bool background, const std::uint8_t rgb[3]) const;

    int columns_;
    int rows_;
    Colours colours_;
    int picture_columns_ = 0;
    int picture_rows_ = 0;
    int left_ = 0;
    int top_ = 0;
    std::vector<Cell> previous_;
};

} // namespace host

#include "host/terminal/terminal_canvas.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {
constexpr const char* kUpperHalfBlock = "\xE2\x96\x80";
}

TerminalCanvas::TerminalCanvas(int columns, int rows, Colours colours)
    : columns_(columns), rows_(rows), colours_(colours) {
    layout();
}

void TerminalCanvas::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    layout();
    previous_.clear();
}

void TerminalCanvas::layout() {
    // A 4:3 picture in cells of 1 x 2: width = 8/3 of the height in cells.
    int rows = std::max(1, std::min(rows_, 3 * columns_ / 8));
    picture_rows_ = rows;
    picture_columns_ = std::max(1, std::min(columns_, (8 * rows + 1) / 3));
    left_ = std::max(0, (columns_ - picture_columns_) / 2);
    top_ = std::max(0, (rows_ - picture_rows_) / 2);
}

std::uint8_t TerminalCanvas::palette_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    int lr = level(r), lg = level(g), lb = level(b);
    // Greys look better on the 24-step ramp than on the cube's diagonal.
    if (std::max({r, g, b}) - std::min({r, g, b}) < 10) {
        int grey = (r + g + b) / 3;
        if (grey < 8) return 16;
        if (grey > 238) return 231;
        return static_cast<std::uint8_t>(232 + (grey - 8) / 10);
    }
    return static_cast<std::uint8_t>(16 + 36 * lr + 6 * lg + lb);
}

void TerminalCanvas::append_colour(std::string& out, bool background,
                                   const std::uint8_t rgb[3]) const {
    char buf[32];
    int n;
    if (colours_ == Colours::TrueColour)
        n = std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", background ? 48 : 38, rgb[0],
                          rgb[1], rgb[2]);
    else
        n = std::snprintf(buf, sizeof buf, "\x1b[%d;5;%um", background ? 48 : 38,
                          palette_index(rgb[0], rgb[1], rgb[2]));
    out.append(buf, static_cast<std::size_t>(n));
}

std::string TerminalCanvas::draw(const machine::Image& picture) {
    const int w = picture_columns_, h = picture_rows_;
    std::vector<Cell> cells(static_cast<std::size_t>(w) * h);
    auto sample = [&](int col, int pixel_row, std::uint8_t out[3]) {
        int x = col * picture.width / w;
        int y = pixel_row * picture.height / (2 * h);
        const std::uint8_t* p = &picture.rgb[3 * (static_cast<std::size_t>(y) * picture.width + x)];
        std::copy(p, p + 3, out);
    };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            Cell& cell = cells[static_cast<std::size_t>(r) * w + c];
            sample(c, 2 * r, cell.upper);
            sample(c, 2 * r + 1, cell.lower);
        }

    std::string out;
    bool whole = previous_.size() != cells.size();
    int cursor_row = -1, cursor_col = -1;
    const Cell* last = nullptr; // colours currently set
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const Cell& cell = cells[static_cast<std::size_t>(r) * w + c];
            if (!whole && cell == previous_[static_cast<std::size_t>(r) * w + c]) continue;
            if (r != cursor_row || c != cursor_col) {
                char buf[24];
                int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", top_ + r + 1, left_ + c + 1);
                out.append(buf, static_cast<std::size_t>(n));
            }
            if (!last || !std::equal(cell.upper, cell.upper + 3, last->upper))
                append_colour(out, false, cell.upper);
            if (!last || !std::equal(cell.lower, cell.lower + 3, last->lower))
                append_colour(out, true, cell.lower);
            last = &cell;
            out += kUpperHalfBlock;
            cursor_row = r;
            cursor_col = c + 1;
        }
    }
    if (!out.empty()) out += "\x1b[0m";
    previous_ = std::move(cells);
    return out;
}

} // namespace host

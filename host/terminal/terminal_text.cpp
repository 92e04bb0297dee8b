#include "host/terminal/terminal_text.h"

#include "host/session/cp437.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

constexpr std::uint8_t kColours[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

void colour(std::string& out, TerminalCanvas::Colours mode, bool background, int index) {
    const std::uint8_t* c = kColours[index];
    char buf[32];
    int n = mode == TerminalCanvas::Colours::TrueColour
                ? std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", background ? 48 : 38, c[0],
                                c[1], c[2])
                : std::snprintf(buf, sizeof buf, "\x1b[%d;5;%um", background ? 48 : 38,
                                TerminalCanvas::palette_index(c[0], c[1], c[2]));
    out.append(buf, static_cast<std::size_t>(n));
}

} // namespace

void TerminalTextScreen::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    previous_.clear();
}

std::string TerminalTextScreen::draw(std::span<const std::uint8_t> cells, int cursor_row,
                                     int cursor_column) {
    constexpr int kColumns = 80, kRows = 25;
    std::string out;
    bool whole = previous_.size() != cells.size();
    int shown_columns = std::min(kColumns, columns_), shown_rows = std::min(kRows, rows_);
    int last_attr = -1;
    for (int r = 0; r < shown_rows; ++r) {
        int cursor_col = -1;
        for (int c = 0; c < shown_columns; ++c) {
            std::size_t i = 2 * static_cast<std::size_t>(r * kColumns + c);
            if (!whole && cells[i] == previous_[i] && cells[i + 1] == previous_[i + 1]) continue;
            if (c != cursor_col) {
                char buf[24];
                int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", r + 1, c + 1);
                out.append(buf, static_cast<std::size_t>(n));
            }
            if (cells[i + 1] != last_attr) {
                last_attr = cells[i + 1];
                colour(out, colours_, false, last_attr & 15);
                colour(out, colours_, true, (last_attr >> 4) & 7);
            }
            out += cp437_to_utf8(cells[i]);
            cursor_col = c + 1;
        }
    }
    if (!out.empty()) out += "\x1b[0m";
    previous_.assign(cells.begin(), cells.end());
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", std::min(cursor_row, shown_rows - 1) + 1,
                          std::min(cursor_column, shown_columns - 1) + 1);
    out.append(buf, static_cast<std::size_t>(n));
    return out;
}

} // namespace host

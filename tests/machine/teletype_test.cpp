/*
 * Types strings through the BIOS teletype of an emulated PC and compares the cursor, the screen
 * rows and the virtual clock with worked values. Text goes in through type and comes back from
 * video memory through row_text, and each test builds its own Machine, so the screen starts blank.
 */
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <string>

using machine::Machine;

namespace {

// A cell is two bytes, character then attribute, so only even offsets are read. Trailing spaces
// are cut, which makes a blank row compare equal to "".
std::string row_text(const Machine& m, int row) {
    auto text = m.memory().text();
    std::string s;
    for (int col = 0; col < 80; ++col) s += static_cast<char>(text[2 * (row * 80 + col)]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void type(Machine& m, const std::string& s) {
    for (char ch : s) m.bios().teletype(static_cast<std::uint8_t>(ch));
}

} // namespace

// The teletype writes at the cursor and moves it; past the last row the screen moves up one
// row and the new bottom row is blank, grey on black.
TEST(Teletype, WritesAtTheCursorAndScrollsAtTheBottom) {
    struct Case {
        const char* what;
        std::string typed;
        int cursor_row, cursor_column;
        std::string top, second_last, last;
    } cases[] = {
        {"text and a carriage return", "ab\rc", 0, 1, "cb", "", ""},
        {"a line feed keeps the column", "ab\nc", 1, 3, "ab", "", ""},
        {"backspace stops at column 0, the bell moves nothing", "\b\ba\a\bz", 0, 1, "z", "", ""},
        {"25 lines fill the screen", std::string(24, '\n') + "end", 24, 3, "", "", "end"},
        {"the 26th line scrolls the first away", "first\r\n" + std::string(23, '\n') + "x\r\ny", 24,
         1, "", "x", "y"},
        {"a full bottom row wraps and scrolls", std::string(24, '\n') + std::string(80, 'w') + "k",
         24, 1, "", std::string(80, 'w'), "k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        type(m, c.typed);
        EXPECT_EQ(m.vga().cursor_row(), c.cursor_row);
        EXPECT_EQ(m.vga().cursor_column(), c.cursor_column);
        EXPECT_EQ(row_text(m, 0), c.top);
        EXPECT_EQ(row_text(m, 23), c.second_last);
        EXPECT_EQ(row_text(m, 24), c.last);
        auto text = m.memory().text();
        // Attributes sit at the odd offsets. ASSERT stops at the first wrong cell instead of
        // reporting up to 2000.
        for (int i = 1; i < 2 * 80 * 25; i += 2) ASSERT_EQ(text[i], 0x07) << "attribute " << i / 2;
    }
}

TEST(Teletype, ScrollingMovesEveryRowUpByOne) {
    Machine m;
    for (int row = 0; row < 25; ++row)
        type(m, "row " + std::to_string(row) + (row < 24 ? "\r\n" : ""));
    // Row 24 was typed without a line end, so this line feed causes the first and only scroll.
    type(m, "\r\nnew");
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(row_text(m, row), "row " + std::to_string(row + 1));
    EXPECT_EQ(row_text(m, 24), "new");
}

TEST(Teletype, EachCharacterCostsADisplayByteAndGraphicsModeTakesNone) {
    Machine m;
    machine::Nanoseconds start = m.now();
    type(m, "abc\r\n");
    EXPECT_EQ(m.now() - start, 3 * m.config().costs.display_byte) << "control codes are free";
    // The carriage return above already left the cursor in column 0, so a letter that moved it in
    // graphics mode would show.
    m.bios().set_mode(0x13);
    type(m, "abc");
    EXPECT_EQ(m.vga().cursor_column(), 0);
}

#include "host/session/console_text.h"
#include "host/terminal/terminal_canvas.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_text.h"

#include <gtest/gtest.h>

using host::TerminalCanvas;

namespace {

machine::Image solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    machine::Image img;
    img.resize(w, h);
    for (std::size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = r;
        img.rgb[i + 1] = g;
        img.rgb[i + 2] = b;
    }
    return img;
}

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

} // namespace

TEST(TerminalCanvas, FitsTheTerminalAtFourToThreeAndCentres) {
    struct {
        int cols, rows, w, h, left, top;
    } cases[] = {{80, 24, 64, 24, 8, 0}, {200, 60, 160, 60, 20, 0}, {40, 50, 40, 15, 0, 17}};
    for (auto c : cases) {
        TerminalCanvas canvas(c.cols, c.rows, TerminalCanvas::Colours::TrueColour);
        EXPECT_EQ(canvas.picture_columns(), c.w) << c.cols << "x" << c.rows;
        EXPECT_EQ(canvas.picture_rows(), c.h) << c.cols << "x" << c.rows;
        EXPECT_EQ(canvas.left(), c.left);
        EXPECT_EQ(canvas.top(), c.top);
    }
}

TEST(TerminalCanvas, DrawsHalfBlocksAndRedrawsOnlyChangedCells) {
    TerminalCanvas canvas(8, 3, TerminalCanvas::Colours::TrueColour); // 8 x 3 cells, 8 x 6 samples
    machine::Image img = solid(8, 6, 10, 20, 30);
    std::string first = canvas.draw(img);
    EXPECT_EQ(count(first, "\xE2\x96\x80"), 24u);
    EXPECT_NE(first.find("\x1b[38;2;10;20;30m"), std::string::npos);
    EXPECT_EQ(count(first, "\x1b[38;2;"), 1u) << "colours are set only when they change";
    EXPECT_EQ(canvas.draw(img), "") << "nothing changed";

    // Pixel (2, 3) is the lower half of cell (2, 1).
    img.rgb[3 * (3 * 8 + 2)] = 255;
    std::string second = canvas.draw(img);
    EXPECT_EQ(count(second, "\xE2\x96\x80"), 1u);
    EXPECT_NE(second.find("\x1b[2;3H"), std::string::npos);
    EXPECT_NE(second.find("\x1b[48;2;255;20;30m"), std::string::npos);

    canvas.resize(8, 3);
    EXPECT_EQ(count(canvas.draw(img), "\xE2\x96\x80"), 24u) << "a resize draws everything again";
}

TEST(TerminalCanvas, PaletteFallbackUsesTheCubeAndTheGreyRamp) {
    TerminalCanvas canvas(8, 3, TerminalCanvas::Colours::Palette256);
    std::string out = canvas.draw(solid(8, 6, 255, 0, 0));
    EXPECT_NE(out.find("\x1b[38;5;196m"), std::string::npos);
    EXPECT_EQ(TerminalCanvas::palette_index(0, 0, 0), 16);
    EXPECT_EQ(TerminalCanvas::palette_index(255, 255, 255), 231);
    EXPECT_EQ(TerminalCanvas::palette_index(128, 128, 128), 244);
}

TEST(TerminalTextScreen, WritesCharactersAsUtf8WithTheCursor) {
    host::TerminalTextScreen text(TerminalCanvas::Colours::TrueColour);
    std::vector<std::uint8_t> cells(80 * 25 * 2);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    cells[0] = 0xFE;
    std::string first = text.draw(cells, 3, 10);
    EXPECT_NE(first.find("\xE2\x96\xA0"), std::string::npos) << "FEh is a black square";
    EXPECT_TRUE(first.ends_with("\x1b[4;11H"));
    cells[2 * 81] = 'A';
    std::string second = text.draw(cells, 1, 2);
    EXPECT_NE(second.find("\x1b[2;2H"), std::string::npos);
    EXPECT_NE(second.find("mA"), std::string::npos);
    EXPECT_EQ(count(second, " "), 0u) << "unchanged cells are not written";
}

TEST(TerminalKeys, EnterEscapeSequencesAndLetters) {
    host::TerminalKeyDecoder keys;
    auto t0 = host::TerminalKeyDecoder::Clock::now();
    auto enter = keys.feed("\r", t0);
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_EQ(enter[0].make, 0x1C);
    EXPECT_FALSE(enter[0].extended);

    auto up = keys.feed("\x1b[A", t0);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_TRUE(up[0].extended);
    EXPECT_EQ(up[0].make, 0x48);

    EXPECT_TRUE(keys.feed("\x1b", t0).empty()) << "a lone escape waits for what follows";
    EXPECT_TRUE(keys.poll(t0 + std::chrono::milliseconds(10)).empty());
    EXPECT_TRUE(keys.feed("", t0 + std::chrono::milliseconds(30)).empty()) << "a read of nothing";
    auto esc = keys.poll(t0 + std::chrono::milliseconds(50));
    ASSERT_EQ(esc.size(), 1u);
    EXPECT_EQ(esc[0].make, 0x01);

    auto split = keys.feed("\x1b[", t0);
    EXPECT_TRUE(split.empty());
    auto f5 = keys.feed("15~aZ", t0);
    ASSERT_EQ(f5.size(), 3u) << "a sequence split over two reads";
    EXPECT_EQ(f5[0].make, 0x3F);
    EXPECT_EQ(f5[1].make, 0x1E);
    EXPECT_EQ(f5[2].make, 0x2C);
}

TEST(ConsoleText, Utf8LinesAndABreakWhereTheScreenWasCleared) {
    machine::Machine m;
    host::ConsoleText text(m);
    const std::uint8_t a[] = {0xFE, ' ', 'x', '\r', '\n', 'P', '.', ' '};
    EXPECT_EQ(text.convert(a), "\xE2\x96\xA0 x\nP. ");
    {
        machine::MachineScope scope(m);
        m.bios().set_mode(0x03);
    }
    const std::uint8_t b[] = {'=', '='};
    EXPECT_EQ(text.convert(b), "\n==");
}

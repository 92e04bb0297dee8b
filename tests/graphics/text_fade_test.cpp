#include "graphics/fade.h"
#include "graphics/text.h"
#include "tests/graphics/fixture.h"

using Text = PagesFixture;

TEST_F(Text, FirstPixelAtOneOneAndScaledBlocks) {
    rom_font = FarPtr{};
    fill(a, 0);
    draw_text(a, 0, 0, "\xDB", 9, 1, 1); // the full block sets every glyph bit
    EXPECT_FALSE(rom_font.is_null()) << "the BIOS was asked once";
    EXPECT_EQ(at(a, 0, 0), 0);
    EXPECT_EQ(at(a, 1, 1), 9);
    EXPECT_EQ(at(a, 8, 14), 9);
    EXPECT_EQ(at(a, 9, 1), 0);
    EXPECT_EQ(at(a, 1, 15), 0);

    fill(a, 3);
    draw_text(a, 0, 0, "\xDB\xDB", 9, 2, 3);
    EXPECT_EQ(at(a, 1, 1), 9);
    EXPECT_EQ(at(a, 16, 42), 9);
    EXPECT_EQ(at(a, 17, 1), 9) << "the second character starts 16 columns on";
    EXPECT_EQ(at(a, 32, 42), 9);
    EXPECT_EQ(at(a, 33, 1), 3);
    EXPECT_EQ(at(a, 1, 43), 3);
}

TEST_F(Text, NothingDrawnForEmptyTextOrZeroScaleAndClearBitsKeepThePage) {
    fill(a, 4);
    draw_text(a, 10, 10, "", 9, 1, 1);
    draw_text(a, 10, 10, "\xDB", 9, 0, 1);
    draw_text(a, 10, 10, "\xDB", 9, 1, 0);
    draw_text(a, 10, 10, " ", 9, 3, 3);
    for (auto v : bytes(a)) ASSERT_EQ(v, 4);
}

TEST_F(Text, CoordinatesWrapInSixteenBits) {
    fill(a, 0);
    // A full block at x = 315 runs on at the left edge one row lower.
    draw_text(a, 315, 0, "\xDB", 9, 1, 1);
    EXPECT_EQ(at(a, 316, 1), 9);
    EXPECT_EQ(at(a, 319, 1), 9);
    EXPECT_EQ(at(a, 0, 2), 9);
    EXPECT_EQ(at(a, 3, 2), 9);
    fill(a, 0);
    draw_text(a, 9, -23, "\xDB", 9, 1, 1); // rows -22 to -9: wrapped into the bottom rows
    EXPECT_EQ(at(a, 266, 195), 9) << "y' = -9, x' = 10 lands at offset 62666";
}

using Fade = PagesFixture;

TEST_F(Fade, EveryFadeTakes256FramesAndRaisesOnlyBelowTarget) {
    palette.fill(0);
    target_palette.fill(0);
    target_palette[0] = 255;
    target_palette[1] = 128;
    palette[3] = 200;
    target_palette[3] = 100;
    auto before = m.retraces_observed();
    fade_in();
    EXPECT_EQ(m.retraces_observed() - before, 256u);
    EXPECT_EQ(palette[0], 255);
    EXPECT_EQ(palette[1], 128);
    EXPECT_EQ(palette[3], 200) << "a byte above its target keeps its value";
    EXPECT_EQ(m.vga().dac()[0], 63);

    before = m.retraces_observed();
    fade_in(); // already there: still 256 frames
    EXPECT_EQ(m.retraces_observed() - before, 256u);

    before = m.retraces_observed();
    fade_out();
    EXPECT_EQ(m.retraces_observed() - before, 256u);
    for (auto v : palette) ASSERT_EQ(v, 0);
    EXPECT_EQ(target_palette[0], 255) << "target untouched";
}

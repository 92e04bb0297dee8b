#include "graphics/blit.h"
#include "tests/graphics/fixture.h"

#include <string>
#include <vector>

using Blit = PagesFixture;

TEST_F(Blit, TransparentCopiesSkipColoursZeroAnd85AndTheFlipFlagIsIgnored) {
    fill(a, 0);
    fill(b, 7);
    const std::uint8_t row[] = {0, 85, 86, 84, 255};
    for (int k = 0; k < 5; ++k) at(a, 10 + k, 20) = row[k];
    blit_rect(5, 1, a, 10, 20, b, 30, 40, 0, 0, 1);
    const std::uint8_t expect[] = {7, 7, 86, 84, 255};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(at(b, 30 + k, 40), expect[k]);
}

TEST_F(Blit, TransparentMirroredWritesEachRowRightToLeft) {
    fill(a, 0);
    fill(b, 9);
    at(a, 0, 0) = 1;
    at(a, 2, 0) = 2;
    blit_rect(3, 1, a, 0, 0, b, 5, 5, 0, 1, 0);
    EXPECT_EQ(at(b, 5, 5), 2);
    EXPECT_EQ(at(b, 6, 5), 9);
    EXPECT_EQ(at(b, 7, 5), 1);
}

TEST_F(Blit, OpaqueUprightAndUpsideDown) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) at(a, x, y) = static_cast<std::uint8_t>(y);
    fill(b, 0);
    blit_rect(3, 95, a, 0, 100, b, 0, 0, 1, 0, 1);
    EXPECT_EQ(at(b, 0, 0), 194);
    EXPECT_EQ(at(b, 2, 94), 100);
    EXPECT_EQ(at(b, 3, 0), 0) << "width 3: three bytes a row";
    blit_rect(320, 2, a, 0, 10, b, 0, 150, 1, 0, 0);
    EXPECT_EQ(at(b, 319, 150), 10);
    EXPECT_EQ(at(b, 0, 151), 11);
    fill(b, 0);
    blit_rect(320, 2, a, 0, 10, b, 0, 150, 1, 1, 0); // opaque and mirrored: nothing
    EXPECT_EQ(at(b, 5, 150), 0);
}

TEST_F(Blit, EmptyOrOversizedRectanglesStayInsideThePage) {
    fill(a, 5);
    fill(b, 0);
    blit_rect(0, 10, a, 0, 0, b, 0, 0, 1, 0, 0);
    blit_rect(10, 0, a, 0, 0, b, 0, 0, 0, 0, 0);
    EXPECT_EQ(at(b, 0, 0), 0);
    std::uint8_t after = *m.memory().at(b.linear() + 64000);
    blit_rect(320, 50, a, 0, 0, b, 0, 180, 1, 0, 0); // reaches 30 rows past the bottom
    blit_rect(320, 50, a, 0, 180, b, 0, 0, 0, 0, 0);
    EXPECT_EQ(at(b, 0, 199), 5);
    EXPECT_EQ(*m.memory().at(b.linear() + 64000), after);
}

namespace {

// The rule pixel by pixel, rows from the top, opaque rows in four-byte moves from the left.
void reference_blit(std::vector<std::uint8_t>& page, int w, int h, int sx, int sy, int dx, int dy,
                    bool opaque) {
    for (int r = 0; r < h; ++r) {
        std::uint8_t* out = &page[(dy + r) * 320 + dx];
        const std::uint8_t* in = &page[(sy + r) * 320 + sx];
        int k = 0;
        if (opaque) {
            for (; k + 4 <= w; k += 4) {
                std::uint8_t word[4];
                std::copy(in + k, in + k + 4, word);
                std::copy(word, word + 4, out + k);
            }
        }
        for (; k < w; ++k) {
            std::uint8_t v = in[k];
            if (opaque || (v != 0 && v != 85)) out[k] = v;
        }
    }
}

} // namespace

// Source and destination in one page, overlapping: each move sees what the ones before it
// left, as on the PC.
TEST_F(Blit, WithinOnePageEachMoveSeesTheOnesBefore) {
    struct Case {
        std::uint16_t w, h, sx, sy, dx, dy;
    } cases[] = {{320, 10, 0, 5, 0, 6},      {100, 50, 10, 10, 12, 11}, {37, 20, 50, 40, 51, 40},
                 {64, 30, 100, 100, 98, 99}, {9, 9, 3, 3, 5, 3},        {200, 1, 0, 0, 2, 0}};
    for (bool opaque : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("opaque " + std::to_string(opaque) + " at " + std::to_string(c.dx) + "," +
                         std::to_string(c.dy));
            for (int i = 0; i < 64000; ++i)
                bytes(a)[i] = static_cast<std::uint8_t>(i % 7 == 0    ? 0
                                                        : i % 11 == 0 ? 85
                                                                      : i % 251);
            std::vector<std::uint8_t> expected(bytes(a).begin(), bytes(a).end());
            reference_blit(expected, c.w, c.h, c.sx, c.sy, c.dx, c.dy, opaque);
            blit_rect(c.w, c.h, a, c.sx, c.sy, a, c.dx, c.dy, opaque, 0, 0);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes(a).begin()));
        }
    }
}

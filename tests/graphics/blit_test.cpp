#include "graphics/blit.h"
#include "tests/graphics/fixture.h"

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

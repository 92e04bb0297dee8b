#include "scenes/scenes.h"
#include "tests/scenes/late_scenes_fixture.h"

#include <algorithm>

namespace {

using RotatingSloganScene = LateSceneFixture;

} // namespace

TEST_F(RotatingSloganScene, TurnsBackUprightThroughHalfSizeThenFades) {
    for (int k = 0; k < 768; ++k) palette[k] = 200; // what the scene before left
    // After the 256 retraces of the fade-in, turn frame i is on the screen at retrace 258 + i.
    ScreenCapture capture({256, 258 + 64, 258 + 127});
    EXPECT_EQ(run(rotating_slogan_scene, &capture), 256u + 128 + 100 + 256);

    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(target_palette[3 * i], i);
        EXPECT_EQ(target_palette[3 * i + 1], 0);
        EXPECT_EQ(target_palette[3 * i + 2], i);
    }
    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](auto v) { return v == 0; }));

    // page2 holds the upright slogan: the small line in colour 200 stays sharp, while the large
    // letters are softened into many levels.
    auto line_rows = bytes(page2).subspan(151 * 320, 14 * 320);
    EXPECT_GT(std::count(line_rows.begin(), line_rows.end(), 200), 100);
    auto letters = bytes(page2).subspan(21 * 320, 60 * 320);
    EXPECT_EQ(std::count(letters.begin(), letters.end(), 255), 0) << "softened";
    EXPECT_GT(std::count_if(letters.begin(), letters.end(), [](auto v) { return v > 128; }), 1000);

    // Upside down at 1:1: dst (x, y) = src (320 - x, 200 - y); row 0 and column 0 stay black.
    const PageBytes& upside_down = capture.at(256);
    for (int y = 1; y < 200; ++y) {
        for (int x = 1; x < 320; ++x) {
            ASSERT_EQ(upside_down[y * 320 + x], at(page2, 320 - x, 200 - y)) << x << "," << y;
        }
    }
    for (int x = 0; x < 320; ++x) ASSERT_EQ(upside_down[x], 0);

    // At i = 64, half size and nearly a quarter turn (angle 63): every pixel lies within half
    // the picture's half-diagonal (94.3) of the centre, and the lines of text run up the screen.
    const PageBytes& half = capture.at(258 + 64);
    int left = 320, right = 0, top = 200, bottom = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (half[y * 320 + x] == 0) continue;
            ASSERT_LE((x - 160) * (x - 160) + (y - 100) * (y - 100), 96 * 96) << x << "," << y;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    EXPECT_GT(bottom - top, 2 * (right - left));

    // The last frame is upright at zoom 130: dst (x, y) = src (160 + u 130 / 128, 100 + v 130 /
    // 128) with the quotients floored, and black where that lies outside the picture.
    const PageBytes& last = capture.at(258 + 127);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            int sx = 160 + (((x - 160) * 130 * 128) >> 14),
                sy = 100 + (((y - 100) * 130 * 128) >> 14);
            bool inside = sx >= 0 && sx < 320 && sy >= 0 && sy < 200;
            ASSERT_EQ(last[y * 320 + x], inside ? at(page2, sx, sy) : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(copy_of(screen), last) << "the pause and the fade keep the last frame";
}

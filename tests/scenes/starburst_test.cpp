#include "scenes/scenes.h"
#include "scenes/starburst.h"
#include "tests/scenes/late_scenes_fixture.h"

#include <algorithm>

namespace {

struct StarburstScene : LateSceneFixture {
    StarburstScene() { make_burst_rings(); }
};

struct Burst {
    int cx, cy, radius;
};

} // namespace

TEST_F(StarburstScene, RingsRunFromBrightToDarkAndNegativeOffsetsRoundDown) {
    // Ring 0 is the low byte of 268; ring 1 covers the centre again along the rays of angles
    // 193 to 255, whose offsets (0 <= r cos < 128, 0 <= -r sin < 128) floor to 0.
    struct Case {
        int radius, ring1, rim;
    } cases[] = {{10, 268 - 25, 13}, {19, 268 - 13, 13}};
    for (const Case& c : cases) {
        clear_page(screen);
        draw_burst(100, 100, static_cast<std::uint16_t>(c.radius));
        EXPECT_EQ(at(screen, 100, 100), c.ring1) << "R " << c.radius;
        EXPECT_EQ(at(screen, 100 + c.radius, 100), c.rim) << "R " << c.radius;
        EXPECT_EQ(at(screen, 100 - c.radius, 100), c.rim) << "R " << c.radius;
        // Angle 65: r x cos = -3r, floored to -1: the rim passes through column 99 at the top.
        EXPECT_EQ(at(screen, 99, 100 - c.radius), c.rim) << "R " << c.radius;
        // The grey falls outward along angle 0 (ring r + 1 covers some pixels of ring r).
        for (int r = 1; r < c.radius; ++r)
            EXPECT_GE(int{at(screen, 100 + r, 100)}, int{at(screen, 101 + r, 100)}) << r;
        EXPECT_GT(int{at(screen, 101, 100)}, 200);
    }

    clear_page(screen);
    draw_burst(100, 100, 10);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool outside = std::abs(x - 100) > 10 || std::abs(y - 100) > 10;
            ASSERT_TRUE(!outside || at(screen, x, y) == 0) << x << "," << y;
        }
    }
}

TEST_F(StarburstScene, PointsPastTheEdgesWrapOrAreDropped) {
    clear_page(screen);
    // Rows -1 to -4 lie at offsets 64000 and more: nothing lands in the bottom rows.
    draw_burst(15, 15, 19);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(at(screen, x, 199), 0) << x;
    EXPECT_EQ(at(screen, 15, 0), 268 - 255 * 15 / 19) << "ring 15 straight up";

    clear_page(screen);
    // Column -4 of row 100 is column 316 of row 99; column 323 is column 3 of row 101.
    draw_burst(15, 100, 19);
    EXPECT_EQ(at(screen, 316, 99), 13);
    clear_page(screen);
    draw_burst(304, 100, 19);
    EXPECT_EQ(at(screen, 3, 101), 13);
}

TEST_F(StarburstScene, DrawsAThousandAndOneBurstsWithoutWaitingThenFadesOut) {
    for (int k = 0; k < 768; ++k) target_palette[k] = static_cast<std::uint8_t>(k);
    auto target_before = target_palette;
    clear_page(page1);
    at(page1, 5, 5) = 9;
    auto page1_before = copy_of(page1);

    std::vector<Burst> bursts;
    {
        std::uint32_t saved = random_state;
        for (int b = 0; b <= 1000; ++b) {
            int cx = random_below(290) + 15, cy = random_below(170) + 15,
                radius = random_below(10) + 10;
            bursts.push_back({cx, cy, radius});
        }
        random_state = saved;
    }
    std::uint32_t state_after = random_state;
    for (int k = 0; k < 3003; ++k) random_below(1);
    std::swap(state_after, random_state);

    ScreenCapture capture({1});
    EXPECT_EQ(run(starburst_scene, &capture), 256u) << "the fade's retraces only";
    EXPECT_EQ(random_state, state_after) << "three draws per burst";

    // The last burst lies on top of all others.
    const Burst& last = bursts.back();
    const PageBytes& drawn = capture.at(1);
    EXPECT_EQ(drawn[last.cy * 320 + last.cx + last.radius], 13);
    EXPECT_EQ(drawn[(last.cy - last.radius) * 320 + last.cx - 1], 13);
    EXPECT_EQ(copy_of(screen), drawn) << "the fade changes only the palette";

    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](auto v) { return v == 0; }));
    EXPECT_EQ(target_palette, target_before);
    EXPECT_EQ(copy_of(page1), page1_before);
}

#include "graphics/smooth.h"
#include "scenes/scenes.h"
#include "tests/scenes/scene_fixture.h"

using namespace scene_test;

namespace {

class TitleFlame : public SceneTest {
  protected:
    // The title as the primitives make it: drawn, blurred upward seven times, fringe burnt.
    Picture expected_title() {
        Page scratch = heap_alloc(kPageBytes);
        fill(scratch, 0);
        draw_text(scratch, 15, 5, "QUIMBO", 255, 6, 6);
        for (int pass = 0; pass < 7; ++pass) smooth_span(scratch, 320, 32000, 0, -320);
        Picture title = picture(scratch);
        for (auto& v : title) {
            if (v < 55) v = 0;
        }
        title.resize(99 * 320);
        return title;
    }

    static bool see_through(std::uint8_t v) { return v == 0 || v == 85; }
};

} // namespace

TEST_F(TitleFlame, TitleBetweenTwoWallsOfFire) {
    fill(screen, 100); // the previous scene's last picture
    capture_at({1, 257});
    title_flame_scene();
    EXPECT_EQ(m.retraces_observed(), 1012u) << "500 frames and two fades of 256";
    EXPECT_EQ(random_state, state_after(10000)) << "20 sparks in each of 500 frames";

    Picture work = picture(page2);
    Picture title = expected_title();
    ASSERT_TRUE(std::equal(title.begin(), title.end(), work.begin())) << "page2 rows 0 to 98";
    // The burn leaves nothing below 55 but keeps 55 itself.
    EXPECT_EQ(std::count_if(title.begin(), title.end(), [](int v) { return v > 0 && v < 55; }), 0);
    EXPECT_GT(std::count(title.begin(), title.end(), 55), 0);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(at(work, x, 199), 0) << "row 199 is never written";

    // While the title fades in it lies over the old picture.
    const Picture& first = shown[1].screen;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool title_row = y >= 50 && y <= 148;
            std::uint8_t v = title_row ? at(work, x, y - 50) : 0;
            ASSERT_EQ(at(first, x, y), see_through(v) ? 100 : v) << x << "," << y;
        }
    }

    // The last frame: fire upside down on top, upright below, black between, the title over all.
    Picture frame = picture(page1);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            std::uint8_t want = 0;
            if (y <= 94) want = at(work, x, 194 - y);
            if (y >= 105) want = at(work, x, y - 5);
            if (y >= 50 && y <= 148 && !see_through(at(work, x, y - 50)))
                want = at(work, x, y - 50);
            ASSERT_EQ(at(frame, x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(picture(screen), frame);

    // The fire palette is up during the frames: black to red, then red to yellow.
    const auto& fire = shown[257].dac;
    auto entry = [&](int e) {
        return std::array<int, 3>{fire[3 * e], fire[3 * e + 1], fire[3 * e + 2]};
    };
    EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(entry(64), (std::array<int, 3>{32, 0, 0}));
    EXPECT_EQ(entry(128), (std::array<int, 3>{63, 0, 0}));
    EXPECT_EQ(entry(200), (std::array<int, 3>{63, 36, 0}));
    EXPECT_EQ(entry(255), (std::array<int, 3>{63, 63, 0}));
    EXPECT_EQ(shown[1].dac[3 * 255], 0) << "the fade starts from black";
    for (std::uint8_t v : dac()) ASSERT_EQ(v, 0) << "it ends faded out";
}

TEST_F(TitleFlame, EachFrameFeedsSparksAlongTheBottomAndLetsTheFireClimb) {
    capture_page2_at({257, 258});
    title_flame_scene();

    // Frame 2 from frame 1: twenty 6 x 5 sparks in rows 194 to 198, then one cooling pass.
    Page scratch = heap_alloc(kPageBytes);
    auto bytes = m.memory().span(scratch.linear(), kPageBytes);
    std::copy(page2_at[257].begin(), page2_at[257].end(), bytes.begin());
    random_state = state_after(20);
    for (int spark = 0; spark < 20; ++spark) {
        auto r = static_cast<std::int16_t>(random_below(315));
        for (std::int16_t x = r; x <= r + 5; ++x)
            for (std::int16_t y = 194; y <= 198; ++y) put_pixel(scratch, x, y, 255);
    }
    smooth_span(scratch, 32000, 32000, 8, -320);
    EXPECT_EQ(picture(scratch), page2_at[258]);
}

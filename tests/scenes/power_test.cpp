/*
 * Checks one step of the palette rotation, then the scene that grows a dot into a line and static,
 * and the one that shrinks static back to a dot. Both scene tests choose the retraces to capture,
 * run the scene once, and compare the captured frames before looking at what is left in the pages,
 * the palettes and the random state.
 */
#include "graphics/palette_rotation.h"
#include "scenes/scenes.h"
#include "tests/scenes/scene_fixture.h"

using namespace scene_test;

namespace {

class PowerScenes : public SceneTest {};

std::array<std::uint8_t, 768> grey_ramp() {
    std::array<std::uint8_t, 768> p;
    // Bytes 3e to 3e + 2 belong to entry e and all hold e, so a colour number is also its
    // brightness.
    for (int i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>(i / 3);
    return p;
}

std::array<std::uint8_t, 768> in_dac(const std::array<std::uint8_t, 768>& p) {
    std::array<std::uint8_t, 768> d;
    for (int i = 0; i < 768; ++i) d[i] = p[i] >> 2;
    return d;
}

// Columns of row 100 that are lit (255), and whether everything off that row is black.
std::vector<int> lit_in_row_100(const Picture& p) {
    // Only exactly 255 counts as lit; a dimmer remnant in the row is not reported, which is why
    // the power-off test also checks its last row for zeros.
    std::vector<int> lit;
    for (int x = 0; x < 320; ++x)
        if (p[100 * 320 + x] == 255) lit.push_back(x);
    return lit;
}
bool black_off_row_100(const Picture& p) {
    for (int i = 0; i < 64000; ++i)
        if (i / 320 != 100 && p[i] != 0) return false;
    return true;
}
std::vector<int> columns(int first, int last) {
    std::vector<int> c;
    for (int x = first; x <= last; ++x) c.push_back(x);
    return c;
}

// The static takes two draws per pixel, running down the columns: the first gives the shown
// picture 1 to 255, the second gives page2 1 to 55. From state 0 the second draw is 134775814, and
// 134775814 * 55 / 2^32 = 1.7 floors to 1, plus 1 is the 2 at noise[0]. The fourth draw gives the
// 12 one row down.
void expect_static_in_page2(const Picture& noise) {
    EXPECT_EQ(noise[0], 2);
    EXPECT_EQ(noise[320], 12);
    EXPECT_EQ(noise[640], 37);
    EXPECT_EQ(*std::min_element(noise.begin(), noise.end()), 1);
    EXPECT_EQ(*std::max_element(noise.begin(), noise.end()), 55);
}

// Every frame of the blur shows black top and bottom rows.
void expect_blurred_frames(const std::map<std::uint64_t, Shown>& shown, std::uint64_t first,
                           std::uint64_t last) {
    // Each retrace from first to last must have been captured, since at() throws for a missing
    // one.
    for (std::uint64_t n = first; n <= last; ++n) {
        const Picture& p = shown.at(n).screen;
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(p[x], 0) << "retrace " << n << " row 0 column " << x;
            ASSERT_EQ(p[199 * 320 + x], 0) << "retrace " << n << " row 199 column " << x;
        }
    }
}

} // namespace

TEST(PaletteRotation, OneStepTurnsTheGreyRampByTwoAndLeavesEntryZero) {
    palette = grey_ramp();
    target_palette.fill(7);
    palette_rotation_step();
    // Entries 1 to 255 form a ring in which entry e takes the colour of e + 2, so 253 gets 255
    // while 254 and 255 wrap round to 1 and 2.
    auto level = [](int e) { return target_palette[3 * e]; };
    EXPECT_EQ(level(1), 3);
    EXPECT_EQ(level(253), 255);
    EXPECT_EQ(level(254), 1);
    EXPECT_EQ(level(255), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(target_palette[i], 7) << "entry 0 is never written";
    for (int e = 1; e < 256; ++e)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(target_palette[3 * e + c], level(e));
}

TEST_F(PowerScenes, PowerOnShowsDotLineStaticAndBlur) {
    capture_from(1, 410);
    power_on_scene();
    EXPECT_EQ(m.retraces_observed(), 410u) << "50 for the dot, 160 for the line, 200 blurred";

    // The dot alone for 50 frames, then the line grows one pixel at each end per frame.
    for (std::uint64_t n : {1, 50, 51, 52}) {
        EXPECT_EQ(lit_in_row_100(shown[n].screen), std::vector<int>{160}) << n;
        EXPECT_TRUE(black_off_row_100(shown[n].screen)) << n;
    }
    // From retrace 52 on, the line reaches n - 52 pixels to each side of column 160: 1 at retrace
    // 53 and 158 at 210, hence columns 2 to 318.
    EXPECT_EQ(lit_in_row_100(shown[53].screen), columns(159, 161));
    EXPECT_EQ(lit_in_row_100(shown[210].screen), columns(2, 318)) << "before the last step";
    EXPECT_TRUE(black_off_row_100(shown[210].screen));
    EXPECT_EQ(shown[1].dac, in_dac(grey_ramp()));

    // The first blurred frame still shows the raw static: no colour 0 anywhere.
    const Picture& noise = shown[211].screen;
    EXPECT_EQ(at(noise, 0, 0), 1);
    EXPECT_EQ(at(noise, 0, 1), 220);
    EXPECT_EQ(at(noise, 0, 2), 70);
    EXPECT_EQ(*std::min_element(noise.begin(), noise.end()), 1);
    EXPECT_EQ(*std::max_element(noise.begin(), noise.end()), 255);
    EXPECT_EQ(shown[211].dac, in_dac(grey_ramp())) << "the ramp is back after the flicker";
    expect_blurred_frames(shown, 212, 410);
    EXPECT_EQ(picture(screen), picture(page1));

    expect_static_in_page2(picture(page2));
    EXPECT_EQ(random_state, state_after(128000));
    // The flicker leaves its result in target_palette only. Entry 1, for example, ends as (1 +
    // 174) % 255 + 1 = 176.
    EXPECT_EQ(palette, grey_ramp());
    // 2000 flicker steps turn the ring by 2000 mod 255 = 215 steps of two places.
    for (int e = 1; e < 256; ++e)
        ASSERT_EQ(target_palette[3 * e], ((e + 174) % 255) + 1) << "entry " << e;
    EXPECT_EQ(target_palette[0], 0);
}

TEST_F(PowerScenes, PowerOffBringsTheStaticBackAndShrinksTheLineToADot) {
    fill(screen, 77); // what the previous scene left
    random_state = 0;
    capture_from(1, 409);
    power_off_scene();
    EXPECT_EQ(m.retraces_observed(), 409u) << "200 blurred, 159 for the line, 50 for the dot";

    const Picture& noise = shown[1].screen;
    EXPECT_EQ(at(noise, 0, 0), 1);
    EXPECT_EQ(at(noise, 0, 1), 220);
    EXPECT_EQ(*std::min_element(noise.begin(), noise.end()), 1);
    expect_blurred_frames(shown, 2, 200);

    // The whole of row 100 lights at once, then shrinks one pixel at each end per frame.
    EXPECT_EQ(lit_in_row_100(shown[201].screen), columns(0, 319));
    // Retrace n shows columns n - 201 to 520 - n, so 359 shows 158 to 161. One step further would
    // leave 159 and 160, but the dot is column 160 alone.
    EXPECT_EQ(lit_in_row_100(shown[202].screen), columns(1, 318));
    EXPECT_EQ(lit_in_row_100(shown[359].screen), columns(158, 161));
    for (std::uint64_t n : {360, 409})
        EXPECT_EQ(lit_in_row_100(shown[n].screen), std::vector<int>{160});
    EXPECT_EQ(lit_in_row_100(picture(screen)), std::vector<int>{160});
    Picture last = picture(screen);
    for (int x = 0; x < 320; ++x) {
        if (x != 160) {
            EXPECT_EQ(at(last, x, 100), 0) << x;
        }
    }

    expect_static_in_page2(picture(page2));
    EXPECT_EQ(random_state, state_after(128000));
    EXPECT_EQ(dac(), in_dac(grey_ramp()));
}

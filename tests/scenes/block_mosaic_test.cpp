#include "graphics/smooth.h"
#include "scenes/scenes.h"
#include "tests/scenes/scene_fixture.h"

using namespace scene_test;

namespace {

std::array<std::uint8_t, 768> mosaic_ramp() {
    std::array<std::uint8_t, 768> p{};
    for (int k = 0; k <= 127; ++k) {
        for (int e : {k, 255 - k}) {
            p[3 * e] = p[3 * e + 1] = static_cast<std::uint8_t>(k);
            p[3 * e + 2] = static_cast<std::uint8_t>(k / 2);
        }
    }
    return p;
}

// Entry e shows the colour entry ((e - 1 + 2 steps) mod 255) + 1 had; entry 0 stays.
std::array<std::uint8_t, 768> turned(const std::array<std::uint8_t, 768>& p, int steps) {
    std::array<std::uint8_t, 768> q = p;
    for (int e = 1; e < 256; ++e) {
        int from = ((e - 1 + 2 * steps) % 255) + 1;
        for (int c = 0; c < 3; ++c) q[3 * e + c] = p[3 * from + c];
    }
    return q;
}

std::array<std::uint8_t, 768> in_dac(const std::array<std::uint8_t, 768>& p) {
    std::array<std::uint8_t, 768> d;
    for (int i = 0; i < 768; ++i) d[i] = p[i] >> 2;
    return d;
}

class BlockMosaic : public SceneTest {};

} // namespace

TEST_F(BlockMosaic, BlocksBlurFlowAndDrip) {
    fill(page2, 33);
    capture_at({1, 257, 258, 757});
    capture_from(758, 836);
    block_mosaic_scene();
    EXPECT_EQ(m.retraces_observed(), 836u) << "a fade of 256, 500 frames of flow, 80 of drip";
    EXPECT_EQ(random_state, state_after(3003)) << "three numbers for each of 1001 blocks";
    Picture untouched = picture(page2);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 33), 64000);

    // The same blocks and blur, built from the primitives on a page of its own.
    Page scratch = heap_alloc(kPageBytes);
    fill(scratch, 255);
    random_state = 0;
    for (int block = 0; block < 1001; ++block) {
        auto x0 = static_cast<std::int16_t>(random_below(310));
        auto y0 = static_cast<std::int16_t>(random_below(190));
        auto c = static_cast<std::uint8_t>(random_below(256));
        for (std::int16_t x = x0; x <= x0 + 10; ++x)
            for (std::int16_t y = y0; y <= y0 + 10; ++y) put_pixel(scratch, x, y, c);
    }
    for (int pass = 0; pass < 10; ++pass) smooth_span(scratch, 0, 64000, 0, 0);
    EXPECT_EQ(shown[1].screen, picture(scratch));
    EXPECT_EQ(shown[757].screen, picture(scratch)) << "unchanged while the colours flow";

    // One rotation step per frame, shown after the retrace it waited for.
    EXPECT_EQ(shown[257].dac, in_dac(mosaic_ramp()));
    EXPECT_EQ(shown[258].dac, in_dac(turned(mosaic_ramp(), 1)));
    EXPECT_EQ(palette, turned(mosaic_ramp(), 500));
    EXPECT_EQ(target_palette, palette);
    EXPECT_EQ(turned(mosaic_ramp(), 500)[3 * 1], mosaic_ramp()[3 * 236]);

    // The first drip frame: one pass written a row lower, then rows 0, 1 and 199 blackened.
    smooth_span(scratch, 320, 63360, 0, 320);
    for (std::int16_t x = 0; x < 320; ++x)
        for (int y : {0, 1, 199}) put_pixel(scratch, x, static_cast<std::int16_t>(y), 0);
    EXPECT_EQ(shown[758].screen, picture(scratch));
    shown[837].screen = picture(screen);
    for (std::uint64_t n = 758; n <= 837; ++n) {
        const Picture& p = shown[n].screen;
        for (int x = 0; x < 320; ++x)
            for (int y : {0, 1, 199})
                ASSERT_EQ(at(p, x, y), 0) << "retrace " << n << " " << x << "," << y;
    }
    EXPECT_EQ(picture(screen), picture(page1));
}

// Frames of video drawn as the window draws the picture: the colours of BT.709 at limited
// range, and the same frame on any number of threads as drawn whole and converted.
#include "host/picture/video_frames.h"
#include "host/picture/yuv420.h"

#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using host::picture::Look;
using host::picture::Scaling;
using test_support::to_rgb;

} // namespace

TEST(VideoFrames, ColoursAtLimitedRange) {
    struct Case {
        std::uint32_t xrgb;
        int y, cb, cr;
    };
    const Case cases[] = {{0xFF000000u, 16, 128, 128},
                          {0xFFFFFFFFu, 235, 128, 128},
                          {0xFFFF0000u, 63, 102, 240},
                          {0xFF0000FFu, 32, 240, 118},
                          {0xFF808080u, 126, 128, 128}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> pixels(4, c.xrgb);
        std::vector<std::uint8_t> frame(6);
        host::picture::xrgb_to_yuv420(pixels.data(), 2, 2, 2, frame);
        host::picture::Yuv exact = host::picture::bt709_limited(
            (c.xrgb >> 16) & 0xFF, (c.xrgb >> 8) & 0xFF, c.xrgb & 0xFF);
        SCOPED_TRACE(testing::Message() << std::hex << c.xrgb);
        EXPECT_EQ(exact.y, c.y);
        EXPECT_EQ(exact.cb, c.cb);
        EXPECT_EQ(exact.cr, c.cr);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(frame[static_cast<std::size_t>(i)], c.y, 1);
        EXPECT_NEAR(frame[4], c.cb, 1);
        EXPECT_NEAR(frame[5], c.cr, 1);
    }
}

TEST(VideoFrames, TheSameFrameOnAnyNumberOfThreads) {
    // Odd margins (1000 x 750 puts the picture at x 0, 1000 x 752 at y 1) and whole bands.
    struct Case {
        int w, h;
        Look look;
    };
    const Case cases[] = {{1000, 752, {Scaling::Sharp, true}},
                          {1000, 752, {Scaling::Integer, false}},
                          {642, 480, {Scaling::Fit, true}},
                          {640, 480, {Scaling::Sharp, false}}};
    machine::Image picture = to_rgb(test_support::indexed_noise(320, 200, 99));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " " << host::picture::scaling_name(c.look.scaling)
                     << " crt " << c.look.crt);
        std::vector<std::uint32_t> whole(static_cast<std::size_t>(c.w) * c.h);
        host::picture::PictureDrawer plain;
        plain.draw(picture, c.look, whole.data(), static_cast<std::size_t>(c.w), c.w, c.h);
        std::vector<std::uint8_t> expected(whole.size() * 3 / 2);
        host::picture::xrgb_to_yuv420(whole.data(), static_cast<std::size_t>(c.w), c.w, c.h,
                                      expected);
        for (int threads : {0, 1, 3}) {
            host::picture::VideoFrameDrawer drawer(c.w, c.h, c.look, threads);
            std::vector<std::uint8_t> frame(drawer.frame_bytes(), 0x55);
            for (int repeat = 0; repeat < 2; ++repeat) {
                drawer.draw(picture, frame);
                EXPECT_TRUE(frame == expected) << threads << " threads";
            }
        }
    }
}

// The recording's scaler in sharp scaling against the window's drawing of the same picture:
// two routes (colour numbers to planes, or RGB drawn then converted) to the same frame; and
// the areas of integer scaling.
#include "host/picture/video_frames.h"
#include "host/record/record_scaler.h"

#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using host::picture::Scaling;
using test_support::to_rgb;

} // namespace

TEST(RecordScaling, SharpFramesAreWhatTheWindowDraws) {
    struct Case {
        int source_w, source_h;
        Scaling scaling;
        int width, height;
    };
    // Whole factors across (the fast path) and not, margins at the sides and above.
    const Case cases[] = {
        {320, 200, Scaling::Sharp, 1280, 960},  {640, 400, Scaling::Sharp, 1280, 960},
        {320, 200, Scaling::Sharp, 1920, 1080}, {640, 400, Scaling::Sharp, 1440, 1080},
        {320, 200, Scaling::Sharp, 640, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_w << "x" << c.source_h << " "
                                        << host::picture::scaling_name(c.scaling) << " into "
                                        << c.width << "x" << c.height);
        machine::IndexedImage indexed = test_support::indexed_noise(c.source_w, c.source_h, 3);
        host::RecordScaler scaler(c.width, c.height, c.scaling);
        std::vector<std::uint8_t> frame(scaler.frame_bytes());
        scaler.convert(indexed, frame);
        host::picture::VideoFrameDrawer drawer(c.width, c.height, {c.scaling, false}, 0);
        std::vector<std::uint8_t> drawn(drawer.frame_bytes());
        drawer.draw(to_rgb(indexed), drawn);
        int worst = 0;
        for (std::size_t i = 0; i < frame.size(); ++i)
            worst = std::max(worst, std::abs(frame[i] - drawn[i]));
        // Each rounds its own way (blends of YUV or of RGB, 16-bit or exact coefficients).
        EXPECT_LE(worst, 3);
    }
}

TEST(RecordScaling, IntegerAreasAreWholeMultiplesAndEven) {
    auto area = [](int w, int h) {
        host::picture::Rect a = host::RecordScaler::picture_area(w, h, Scaling::Integer);
        return std::array{a.x, a.y, a.w, a.h};
    };
    EXPECT_EQ(area(1920, 1080), (std::array{320, 60, 1280, 960}));
    EXPECT_EQ(area(1002, 750), (std::array{20, 14, 960, 720})); // 21 and 15 rounded to even
    EXPECT_EQ(area(300, 200), (std::array{16, 0, 266, 200}));   // below one step: 4:3
}

TEST(RecordScaling, SharpTextIntoASmallFrameIsLeftToTheWindowsDrawing) {
    struct Case {
        Scaling scaling;
        int width, height, source_w, source_h;
        bool own;
    };
    const Case cases[] = {
        {Scaling::Sharp, 1280, 960, 640, 400, true}, {Scaling::Sharp, 1000, 750, 640, 400, false},
        {Scaling::Sharp, 1000, 750, 320, 200, true}, {Scaling::Sharp, 1280, 720, 640, 400, false},
        {Scaling::Fit, 640, 480, 640, 400, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::RecordScaler(c.width, c.height, c.scaling)
                      .draws_like_the_window(c.source_w, c.source_h),
                  c.own)
            << c.width << "x" << c.height << " from " << c.source_w;
}

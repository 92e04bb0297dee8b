// The CRT look: as bright to the eye as the plain picture on frames of the demo, with its
// scanlines following the 400 lines of the mode and bright lines filling the gaps.
#include "host/picture/picture_drawer.h"
#include "tests/support/run_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

using host::picture::Look;
using host::picture::Scaling;

// Light as the eye adds it up: the display's gamma undone, Rec. 709 weights.
double luminance(std::uint32_t p) {
    auto linear = [](std::uint32_t v) { return std::pow(v / 255.0, 2.2); };
    return 0.2126 * linear((p >> 16) & 0xFF) + 0.7152 * linear((p >> 8) & 0xFF) +
           0.0722 * linear(p & 0xFF);
}

std::vector<std::uint32_t> draw(const machine::Image& picture, bool crt, int w, int h) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    host::picture::PictureDrawer drawer;
    drawer.draw_picture(picture, Look{Scaling::Sharp, crt}, out.data(), static_cast<std::size_t>(w),
                        w, h);
    return out;
}

double mean_luminance(const std::vector<std::uint32_t>& pixels) {
    double sum = 0;
    for (std::uint32_t p : pixels) sum += luminance(p);
    return sum / static_cast<double>(pixels.size());
}

// The mean luminance of each row.
std::vector<double> row_luminance(const std::vector<std::uint32_t>& pixels, int w) {
    std::vector<double> rows(pixels.size() / static_cast<std::size_t>(w));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < w; ++x) rows[y] += luminance(pixels[y * w + x]) / w;
    return rows;
}

machine::Image flat(int w, int h, std::uint8_t level) {
    machine::Image image;
    image.resize(w, h);
    std::fill(image.rgb.begin(), image.rgb.end(), level);
    return image;
}

// Monitor pictures of a whole run at a few monitor frames, and the last one (the shut-down
// report).
class Snapshots : public machine::DisplayObserver {
  public:
    explicit Snapshots(std::vector<std::uint64_t> at) : at_(std::move(at)) {}
    void frame_started(const machine::Machine& m, std::uint64_t frame) override {
        m.vga().render(m.memory(), frame, last);
        if (std::find(at_.begin(), at_.end(), frame) != at_.end()) pictures[frame] = last;
    }
    std::map<std::uint64_t, machine::Image> pictures;
    machine::Image last;

  private:
    std::vector<std::uint64_t> at_;
};

} // namespace

TEST(CrtLook, AsBrightAsThePlainPictureOnFramesOfTheDemo) {
    // The start-up report, the title flame, the rotating picture, the shut-down report.
    Snapshots snapshots({10, 740, 5300});
    test_support::run_session(test_support::headless_options(test_support::asset_dir()),
                              [&](host::Session& session, test_support::RunResult&) {
                                  session.machine().add_display_observer(snapshots);
                              });
    ASSERT_EQ(snapshots.pictures.size(), 3u);
    snapshots.pictures[0] = snapshots.last;
    EXPECT_EQ(snapshots.pictures[0].height, 400); // text
    struct Size {
        int w, h;
    };
    for (auto& [frame, picture] : snapshots.pictures)
        for (Size s : {Size{1280, 960}, Size{933, 700}, Size{640, 480}}) {
            double plain = mean_luminance(draw(picture, false, s.w, s.h));
            double crt = mean_luminance(draw(picture, true, s.w, s.h));
            ASSERT_GT(plain, 0.001);
            EXPECT_NEAR(crt / plain, 1.0, 0.10) << "frame " << frame << " at " << s.w << "x" << s.h
                                                << ": " << crt << " against " << plain;
        }
}

TEST(CrtLook, ScanlinesFollowTheFourHundredLinesAndBrightLinesFillTheGaps) {
    struct Case {
        int source_height;
        std::uint8_t level;
        int output_height;
        double least, most; // the range of brightest row over darkest row
    };
    const Case cases[] = {
        {200, 128, 960, 2.0, 100}, // mode 13h: 400 lines of 2.4 rows, deep gaps
        {400, 128, 960, 2.0, 100}, // text: the same lines
        {200, 255, 960, 1.0, 1.3}, // white: the beam fills the gaps
        {200, 128, 480, 1.0, 1.3}, // 1.2 rows a line: the lines fade rather than beat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_height << " rows of " << int(c.level)
                                        << " into " << c.output_height);
        int w = c.output_height * 4 / 3;
        auto rows = row_luminance(
            draw(flat(c.source_height * 8 / 5, c.source_height, c.level), true, w, c.output_height),
            w);
        double brightest = *std::max_element(rows.begin(), rows.end());
        double darkest = *std::min_element(rows.begin(), rows.end());
        EXPECT_GE(brightest / darkest, c.least);
        EXPECT_LE(brightest / darkest, c.most);
        // A line's brightness comes back every 2.4 rows: 12 rows hold 5 lines.
        if (c.output_height != 960) continue;
        for (std::size_t y = 0; y + 12 < rows.size(); ++y)
            ASSERT_NEAR(rows[y], rows[y + 12], 1e-9) << "row " << y;
    }
}

TEST(CrtLook, TheGrilleIsOneColumnPerColour) {
    auto out = draw(flat(320, 200, 160), true, 1280, 960);
    const std::uint32_t* row = &out[480 * 1280];
    // Each column lets its own colour through more than the other two.
    for (int x = 0; x < 12; ++x) {
        int own = static_cast<int>((row[x] >> (16 - 8 * (x % 3))) & 0xFF);
        int next = static_cast<int>((row[x] >> (16 - 8 * ((x + 1) % 3))) & 0xFF);
        EXPECT_GT(own, next + 10) << "column " << x;
    }
}

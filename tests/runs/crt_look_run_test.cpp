// The CRT look is as bright to the eye as the plain picture on frames of the demo.
#include "tests/host/picture/luminance.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using crt_test::draw;
using crt_test::mean_luminance;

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

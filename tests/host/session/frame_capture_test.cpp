#include "host/session/session.h"
#include "tests/runs/run_support.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The session writes no picture itself: the frames go to whatever writer it is handed, and
// without one the capture is refused before the run.
TEST(FrameCapture, GoesToTheWriterItIsHandedAndNeedsOne) {
    test_support::ScratchDir dir;
    host::Options o = test_support::headless_options(test_support::asset_dir());
    o.frames = dir.path() / "frames";
    o.frame_first = 2;
    o.frame_last = 3;
    o.stop_at = host::Moment{5, 0};
    EXPECT_THROW(host::Session{o}, std::runtime_error);

    std::vector<std::string> written;
    host::Session session(o, [&](const std::filesystem::path& path, const machine::Image&) {
        written.push_back(path.filename().string());
    });
    session.run();
    EXPECT_EQ(written, (std::vector<std::string>{"frame-000002.png", "frame-000003.png"}));
}

} // namespace

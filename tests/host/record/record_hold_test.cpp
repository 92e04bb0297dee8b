// A recording holds each prompt long enough to read the text screen.
#include "host/record/record.h"
#include "tests/runs/run_support.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace test_support;

namespace {

// How much of the grey 320x240 frame shown at `seconds` is lit. (A frame held on is stored
// once, at its start: the frame at the monitor's rate, not the next one stored.)
double lit_share(const std::filesystem::path& video, double seconds) {
    std::string command = "ffmpeg -v error -i '" + video.string() +
                          "' -vf fps=25175000/359200 -ss " + std::to_string(seconds) +
                          " -frames:v 1 -f rawvideo -pix_fmt gray -";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<unsigned char> grey(320 * 240);
    if (!pipe || std::fread(grey.data(), 1, grey.size(), pipe.get()) != grey.size()) return -1;
    std::size_t lit = 0;
    for (unsigned char v : grey) lit += v > 64;
    return static_cast<double>(lit) / static_cast<double>(grey.size());
}

} // namespace

TEST(RecordHold, TheFirstThreeSecondsShowTheStartUpReport) {
    if (!on_path("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    ScratchDir dir;
    // Escape at a retrace of the first scene holds no Enter back and ends the run soon.
    host::Options o = headless_options(asset_dir(), "escape@r30");
    host::RecordOptions rec;
    o.prompt_patience = 3 * machine::kSecond;
    rec.file = dir.path() / "held.mkv";
    rec.width = 320;
    rec.height = 240;
    rec.codec = "ffv1";
    testing::internal::CaptureStderr();
    ASSERT_EQ(host::run_record(o, rec), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(shell_output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                           rec.file->string() + "'"),
              "ffv1\nflac\n");
    // Text all the while up to the prompt's Enter at 3 s; then the first scene, nearly black.
    for (double t : {0.2, 1.0, 2.0, 2.9})
        EXPECT_GT(lit_share(*rec.file, t), 0.005) << "at " << t << " s";
    EXPECT_LT(lit_share(*rec.file, 3.3), 0.001);
}

// A frame that repeats the one before is not sent: the one before lasts the longer, in the
// containers that keep each frame's time. What a player shows at each moment is what the
// monitor showed, as in a recording at the constant rate that has every frame.
#include "host/record/ffmpeg_encoder.h"
#include "host/record/nut_stream.h"
#include "host/record/record.h"
#include "tests/runs/run_support.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;

namespace {

bool have_ffmpeg() {
    return on_path("ffmpeg") && on_path("ffprobe");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The times of the video's frames as stored, in seconds.
std::vector<double> frame_times(const std::filesystem::path& video) {
    std::vector<double> times;
    for (const std::string& line :
         lines_of(shell_output("ffprobe -v error -select_streams v -show_entries packet=pts_time "
                               "-of csv=p=0 '" +
                               video.string() + "'")))
        times.push_back(std::stod(line));
    std::sort(times.begin(), times.end());
    return times;
}

// One checksum for each frame a player shows at the monitor's rate, from the start.
std::vector<std::string> frames_shown(const std::filesystem::path& video) {
    std::vector<std::string> sums;
    for (const std::string& line :
         lines_of(shell_output("ffmpeg -nostdin -v error -i '" + video.string() +
                               "' -map 0:v -vf fps=25175000/359200 -f framemd5 - 2>&1")))
        if (line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

std::string warnings_decoding(const std::filesystem::path& video) {
    return shell_output("ffmpeg -nostdin -v warning -i '" + video.string() + "' -f null - 2>&1");
}

constexpr double kFrame = 359200.0 / 25175000.0;

} // namespace

TEST(NutVideoStream, PacketChecksumsAreNutsCrc) {
    const std::string nine = "123456789";
    EXPECT_EQ(host::nut_checksum(
                  std::span(reinterpret_cast<const std::uint8_t*>(nine.data()), nine.size())),
              0x89A1897Fu);
    host::NutVideoStream stream(64, 48, 25175000, 359200);
    const auto& header = stream.header();
    ASSERT_GT(header.size(), 25u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 25),
              std::string("nut/multimedia container\0", 25));
}

// Frames of a few colours, some repeated, the last ones too, into each way out.
TEST(RecordRepeats, HeldFramesKeepTheirTimesAndTheVideoItsLength) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // Repeats at the start, in the middle and at the end.
    std::vector<int> shown = {0, 0, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4};
    shown.resize(shown.size() + 20, 5);
    shown.insert(shown.end(), {6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    const std::uint64_t n = shown.size();
    const std::uint64_t ends = host::FfmpegEncoder::kSentAtEachEnd;
    struct Case {
        const char* name;
        bool lossless;
        bool held;        // repeats left out
        bool count_known; // the frames to come told in advance
    } cases[] = {
        {"constant.nut", true, false, true}, {"held.mkv", true, true, true},
        {"unknown.mkv", true, true, false},  {"held.mp4", false, true, true},
        {"held.mov", false, true, true},
    };
    ScratchDir dir;
    std::vector<std::string> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::EncoderSettings settings;
        settings.output = dir.path() / c.name;
        settings.width = 64;
        settings.height = 48;
        settings.lossless = c.lossless;
        settings.frames = c.count_known ? n : 0;
        EXPECT_EQ(host::holds_repeated_frames(settings), c.held);
        // A second of silence.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> audio(std::tmpfile(), std::fclose);
        std::vector<std::uint8_t> silence(2 * 48000);
        std::fwrite(silence.data(), 1, silence.size(), audio.get());
        {
            host::FfmpegEncoder encoder(settings, audio.get());
            for (std::size_t i = 0; i < n; ++i) {
                if (i > 0 && shown[i] == shown[i - 1] && encoder.repeat_frame()) continue;
                auto frame = encoder.frame_buffer();
                std::fill(frame.begin(), frame.end(),
                          static_cast<std::uint8_t>(40 + 25 * shown[i]));
                encoder.send_frame();
            }
            encoder.finish();
        }
        // (FLAC in NUT, the reference's, reads with a complaint; its picture is what counts.)
        if (c.held) {
            EXPECT_EQ(warnings_decoding(settings.output), "");
        }
        // Each change of picture, the first and last few frames, and the last frame.
        std::vector<double> expected;
        for (std::size_t i = 0; i < n; ++i)
            if (!c.held || i == 0 || shown[i] != shown[i - 1] || i < ends ||
                (c.count_known && i + ends >= n) || i + 1 == n)
                expected.push_back(static_cast<double>(i) * kFrame);
        std::vector<double> times = frame_times(settings.output);
        ASSERT_EQ(times.size(), expected.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], expected[i], 0.0006) << "frame " << i;
        if (!c.lossless) { // the picture's length as the MP4 keeps it
            double length = std::stod(shell_output("ffprobe -v error -select_streams v "
                                                   "-show_entries stream=duration -of csv=p=0 '" +
                                                   settings.output.string() + "'"));
            EXPECT_NEAR(length, static_cast<double>(n) * kFrame, 0.0006);
        } else {
            std::vector<std::string> sums = frames_shown(settings.output);
            EXPECT_EQ(sums.size(), n);
            if (reference.empty())
                reference = sums;
            else
                EXPECT_EQ(sums, reference);
        }
    }
}

// A piece of the run with pictures that hold, recorded losslessly both ways: the same frame at
// every moment, fewer frames stored, and the same length.
TEST(RecordRepeats, ARunShowsTheSameFramesAsAtTheConstantRate) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    std::vector<std::string> shown[2];
    std::size_t stored[2] = {};
    for (int held = 0; held < 2; ++held) {
        host::Options o = headless_options(asset_dir(), "enter@0.5s escape@r600 enter@12s");
        host::RecordOptions rec;
        rec.file = dir.path() / (held ? "held.mkv" : "constant.nut");
        rec.codec = "ffv1";
        rec.width = 640;
        rec.height = 480;
        testing::internal::CaptureStderr();
        ASSERT_EQ(host::run_record(o, rec), 0);
        std::string said = testing::internal::GetCapturedStderr();
        if (held) {
            EXPECT_EQ(warnings_decoding(*rec.file), "");
        }
        shown[held] = frames_shown(*rec.file);
        std::vector<double> times = frame_times(*rec.file);
        stored[held] = times.size();
        ASSERT_FALSE(times.empty());
        // The frame count said, the last frame stored at its own time.
        std::size_t frames = std::stoul(said.substr(said.rfind(": ") + 2));
        EXPECT_EQ(shown[held].size(), frames);
        EXPECT_NEAR(times.back(), static_cast<double>(frames - 1) * kFrame, 0.0006);
    }
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_LT(stored[1], stored[0] * 9 / 10) << "the repeats were left out";
}

// --record end to end: a short run into ffmpeg, and the ways it can fail without leaving a
// file behind.
#include "host/record/record.h"
#include "host/session/interrupt.h"
#include "host/session/run_errors.h"
#include "tests/runs/run_support.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace test_support;

namespace {

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files.push_back(entry.path());
    return files;
}

constexpr const char* kEnter = "enter@0.5s";

// What `ffmpeg -v error` says while decoding the whole file: nothing, for a sound one.
std::string decode_errors(const std::filesystem::path& video) {
    return shell_output("ffmpeg -nostdin -v error -i '" + video.string() + "' -f null - 2>&1");
}

} // namespace

TEST(RecordRun, TheLastSceneGivesOneVideoAt70086FpsAndOneAudioStreamOfTheSameLength) {
    if (!on_path("ffmpeg") || !on_path("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    // Where the last scene begins in a run with these keys, to press Escape a little later.
    host::Options probe = headless_options(asset_dir(), kEnter);
    probe.start_at = 10;
    std::uint64_t before = 0;
    run_session(probe, [&](host::Session& s, RunResult&) {
        s.start_gate().set_on_reached([&] { before = s.machine().retraces_observed(); });
    });
    ASSERT_GT(before, 0u);

    host::Options o = headless_options(asset_dir(), std::string(kEnter) + " escape@r" +
                                                        std::to_string(before + 60));
    host::RecordOptions rec;
    o.start_at = 10;
    rec.file = dir.path() / "short.mp4";
    rec.width = 320;
    rec.height = 240;
    EXPECT_EQ(host::run_record(o, rec), 0);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::filesystem::path>{*rec.file});

    std::istringstream streams(
        shell_output("ffprobe -v error -show_entries stream=codec_type,codec_name,r_frame_rate,"
                     "duration,width,height -of default=noprint_wrappers=1 '" +
                     rec.file->string() + "'"));
    std::map<std::string, std::vector<std::string>> fields;
    for (std::string line; std::getline(streams, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
    ASSERT_EQ(fields["codec_type"], (std::vector<std::string>{"video", "audio"}));
    EXPECT_EQ(fields["codec_name"], (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(fields["r_frame_rate"][0], "125875/1796"); // 25175000 / 359200
    EXPECT_EQ(fields["width"][0], "320");
    EXPECT_EQ(fields["height"][0], "240");
    double video = std::stod(fields["duration"][0]);
    double audio = std::stod(fields["duration"][1]);
    EXPECT_GT(video, 60 / 70.1);
    EXPECT_LT(std::abs(video - audio), 1 / 70.086)
        << video << " s of video, " << audio << " s of audio";
    EXPECT_EQ(decode_errors(*rec.file), "");
}

// A reader decodes every frame without a word: Matroska's millisecond timestamps too, from a
// whole run and from a scene on.
TEST(RecordRun, FfmpegReadsEachContainerWithoutAnError) {
    if (!on_path("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* name;
        const char* codec;
        int start_at;
    } cases[] = {
        {"v.mkv", "h264", 0},
        {"v.mp4", "h264", 0},
        {"scene.mkv", "h264", 2},
        {"lossless.mkv", "ffv1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        host::Options o = headless_options(asset_dir(), "enter@0.5s escape@r600 enter@12s");
        host::RecordOptions rec;
        o.start_at = c.start_at;
        rec.file = dir.path() / c.name;
        rec.codec = c.codec;
        rec.width = 320;
        rec.height = 240;
        testing::internal::CaptureStderr();
        EXPECT_EQ(host::run_record(o, rec), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(decode_errors(*rec.file), "");
    }
}

TEST(RecordRun, AnimatedPicturesKeepTheFramesOwnColoursAtAWholeMultiple) {
    if (!on_path("ffmpeg") || !on_path("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    // A second of a scene in colour, from the middle of the run to a moment of it.
    host::Options o = headless_options(asset_dir());
    host::RecordOptions rec;
    o.start_at_moment = host::Moment{0, 95 * machine::kSecond};
    o.stop_at = host::Moment{0, 96 * machine::kSecond};
    struct Case {
        const char* name;
        int width;
        const char* codec; // as ffprobe names it; "" for a file it cannot read (animated WebP)
    } cases[] = {
        {"a.gif", 320, "gif"}, {"b.apng", 320, "apng"}, {"c.gif", 640, "gif"}, {"d.webp", 320, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.file = dir.path() / c.name;
        rec.width = c.width;
        rec.height = c.width * 3 / 4;
        EXPECT_EQ(host::run_record(o, rec), 0);
        if (!*c.codec) {
            std::ifstream in(*rec.file, std::ios::binary);
            std::string head(64, '\0');
            in.read(head.data(), 64);
            EXPECT_EQ(head.substr(0, 4), "RIFF");
            EXPECT_EQ(head.substr(8, 4), "WEBP");
            EXPECT_NE(head.find("ANIM"), std::string::npos);
            continue;
        }
        EXPECT_EQ(shell_output("ffprobe -v error -show_entries stream=codec_name,width,height,"
                               "nb_read_frames -count_frames -of csv=p=0 '" +
                               rec.file->string() + "'"),
                  std::string(c.codec) + "," + std::to_string(c.width) + "," +
                      std::to_string(c.width * 3 / 4) + ",35\n");
    }
    // The palette made from the frames holds their colours: the GIF's frames are the
    // lossless APNG's.
    auto frame_md5 = [&](const char* name) {
        return shell_output("ffmpeg -v error -i '" + (dir.path() / name).string() +
                            "' -vf 'select=eq(n\\,20)' -vframes 1 -pix_fmt rgb24 -f md5 -");
    };
    EXPECT_EQ(frame_md5("a.gif"), frame_md5("b.apng"));
    EXPECT_FALSE(frame_md5("a.gif").empty());
}

TEST(RecordRun, FailuresSayWhyAndLeaveNoFileBehind) {
    struct Case {
        const char* name;
        const char* ffmpeg;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"ffmpeg missing", "/nonexistent/ffmpeg", "a.mp4", "/nonexistent/ffmpeg not found"},
        {"ffmpeg fails at once", "false", "a.mp4", "ffmpeg failed with exit code 1"},
        {"container unknown", "ffmpeg", "a.nosuchformat", "ffmpeg failed: "},
        {"no extension", "ffmpeg", "plain", "needs an extension"},
    };
    for (const Case& c : cases) {
        if (std::string(c.ffmpeg) == "ffmpeg" && !on_path("ffmpeg")) continue;
        ScratchDir dir;
        host::Options o = headless_options(asset_dir(), std::string(kEnter) + " escape@r30");
        host::RecordOptions rec;
        rec.file = dir.path() / c.file;
        rec.ffmpeg = c.ffmpeg;
        rec.width = 160;
        rec.height = 120;
        try {
            host::run_record(o, rec);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.name;
        }
        EXPECT_TRUE(files_in(dir.path()).empty()) << c.name;
    }
}

namespace {

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A stand-in for ffmpeg: a shell script of `body`.
std::filesystem::path fake_ffmpeg(const std::filesystem::path& dir, const std::string& body) {
    std::filesystem::path script = dir / "fake-ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

} // namespace

TEST(RecordRun, AnInterruptStopsFfmpegAndKeepsTheOtherCapturesForWhatRan) {
    struct Case {
        const char* what;
        const char* ffmpeg; // sends globz the signal itself, at its moment
    };
    const Case cases[] = {
        {"while the frames go in", "kill -INT $PPID; exec cat <&3 >/dev/null"},
        // The wait for ffmpeg to finish gives way, even to an ffmpeg that never would.
        {"while ffmpeg finishes", "cat <&3 >/dev/null; kill -INT $PPID; exec sleep 600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        host::Options o = headless_options(asset_dir(), std::string(kEnter) + " escape@r30");
        host::RecordOptions rec;
        rec.file = dir.path() / "v.mp4";
        o.trace = dir.path() / "t.txt";
        o.wav = dir.path() / "w.wav";
        rec.ffmpeg = fake_ffmpeg(dir.path(), c.ffmpeg);
        rec.width = 160;
        rec.height = 120;
        try {
            host::run_record(o, rec);
            ADD_FAILURE() << "not interrupted";
        } catch (const host::Interrupted& e) {
            EXPECT_NE(e.captures.find("v.mp4 not written; "), std::string::npos)
                << "[" << e.captures << "]";
            EXPECT_NE(e.captures.find("w.wav hold the run up to"), std::string::npos) << e.captures;
        }
        std::vector<std::filesystem::path> expected = {dir.path() / "fake-ffmpeg",
                                                       dir.path() / "t.txt", dir.path() / "w.wav"};
        auto files = files_in(dir.path());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, expected) << "no video, hidden or not";
        std::string trace = text_of(dir.path() / "t.txt");
        EXPECT_TRUE(trace.empty() || trace.back() == '\n');
        std::string wav = text_of(dir.path() / "w.wav");
        ASSERT_GE(wav.size(), 44u);
        std::uint32_t data = static_cast<std::uint8_t>(wav[40]) |
                             static_cast<std::uint8_t>(wav[41]) << 8 |
                             static_cast<std::uint8_t>(wav[42]) << 16 |
                             std::uint32_t{static_cast<std::uint8_t>(wav[43])} << 24;
        EXPECT_EQ(data, wav.size() - 44);
    }
}

TEST(RecordRun, ACaptureThatFailsAfterTheRunDoesNotCostTheVideo) {
    if (!on_path("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    host::Options o = headless_options(asset_dir(), std::string(kEnter) + " escape@r30");
    host::RecordOptions rec;
    rec.file = dir.path() / "v.mp4";
    o.trace = "/dev/full";
    rec.width = 160;
    rec.height = 120;
    EXPECT_THROW(
        {
            try {
                host::run_record(o, rec);
            } catch (const host::CaptureFailed& e) {
                EXPECT_NE(std::string(e.what()).find("cannot write trace file /dev/full"),
                          std::string::npos)
                    << e.what();
                throw;
            }
        },
        host::CaptureFailed);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::filesystem::path>{*rec.file});
    EXPECT_GT(std::filesystem::file_size(*rec.file), 0u);
}

// ffmpeg gone in the middle (a full disk under the video): the other captures hold what ran,
// and the one line says so.
TEST(RecordRun, AFailingFfmpegKeepsTheOtherCapturesForWhatRan) {
    ScratchDir dir;
    host::Options o = headless_options(asset_dir(), std::string(kEnter) + " escape@r300");
    host::RecordOptions rec;
    rec.file = dir.path() / "v.mp4";
    o.trace = dir.path() / "t.txt";
    o.wav = dir.path() / "w.wav";
    rec.ffmpeg = fake_ffmpeg(dir.path(), "head -c 5000000 <&3 >/dev/null; "
                                         "echo 'No space left on device' >&2; exit 1");
    rec.width = 160;
    rec.height = 120;
    try {
        host::run_record(o, rec);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        std::string what = e.what();
        EXPECT_TRUE(what.starts_with("ffmpeg failed: No space left on device; ")) << what;
        EXPECT_NE(what.find("t.txt and "), std::string::npos) << what;
        EXPECT_NE(what.find("w.wav hold the run up to "), std::string::npos) << what;
    }
    std::vector<std::filesystem::path> expected = {dir.path() / "fake-ffmpeg", dir.path() / "t.txt",
                                                   dir.path() / "w.wav"};
    auto files = files_in(dir.path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
    std::string trace = text_of(dir.path() / "t.txt");
    EXPECT_TRUE(!trace.empty() && trace.back() == '\n');
}

// The recording says it too, once, for the pass that hears the card.
TEST(RecordRun, ACardWhoseInterruptNeverCameIsSaidOnce) {
    if (!on_path("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    host::Options o = headless_options(asset_dir(), "enter@0.5s escape@12s enter@13s");
    host::RecordOptions rec;
    rec.file = dir.path() / "v.mp4";
    rec.width = 160;
    rec.height = 120;
    o.blaster = "A220 I5 D1";
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::run_record(o, rec), 0);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "the sound card's interrupt never came";
    ASSERT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << err;
}

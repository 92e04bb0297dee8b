// Every signal that ends globz, in a run nobody watches: HUP and a closed standard output end it
// as SIGTERM does, SIGQUIT and a second Ctrl+C at once; either way each capture is complete
// under its name or absent, and no hidden file is left.
#include "tests/runs/run_support.h"
#include "tests/support/command.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace test_support;

namespace {

// Hidden files anywhere below `dir`.
std::vector<std::string> hidden_files(const std::filesystem::path& dir) {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".")) hidden.push_back(entry.path());
    return hidden;
}

// Each capture there is whole: the trace of whole lines, the WAV's header saying what it
// holds, each PNG ending in its IEND chunk, the video read by ffmpeg without a word.
void expect_whole_or_absent(const std::filesystem::path& dir) {
    if (std::filesystem::exists(dir / "t.txt")) {
        std::string trace = read_file(dir / "t.txt");
        EXPECT_TRUE(trace.empty() || trace.back() == '\n') << "whole lines only";
    }
    if (std::filesystem::exists(dir / "a.wav")) {
        std::string wav = read_file(dir / "a.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "the header says what the file holds";
    }
    if (std::filesystem::exists(dir / "fr")) {
        for (const auto& entry : std::filesystem::directory_iterator(dir / "fr")) {
            std::string png = read_file(entry.path());
            ASSERT_GE(png.size(), 12u);
            EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << entry.path();
        }
    }
    if (std::filesystem::exists(dir / "v.mkv")) {
        CommandResult check = run_command(
            {"/usr/bin/ffmpeg", "-v", "error", "-i", (dir / "v.mkv").string(), "-f", "null", "-"});
        EXPECT_EQ(check.exit_code, 0);
        EXPECT_EQ(check.err, "");
    }
}

} // namespace

TEST(Signals, EachEndsTheRunWithCompleteCapturesOrNoneAndNoHiddenFile) {
    struct Case {
        const char* what;
        bool record;
        int signal;
        int then;         // a second signal at once after it
        int exit_code;    // -1: ended by a signal itself
        const char* line; // the one line on standard error, when it ends through the captures
    };
    const Case cases[] = {
        {"SIGHUP, headless", false, SIGHUP, 0, 130, "globz: hung up; t.txt, a.wav and "},
        {"standard output closed, headless", false, SIGPIPE, 0, 130,
         "globz: standard output closed; t.txt, a.wav and "},
        {"SIGQUIT, headless", false, SIGQUIT, 0, -1, nullptr},
        {"a second signal, headless", false, SIGINT, SIGTERM, -1, nullptr},
        {"SIGHUP, --record", true, SIGHUP, 0, 130,
         "globz: hung up; v.mkv not written; t.txt and a.wav hold the run up to "},
        {"SIGQUIT, --record", true, SIGQUIT, 0, -1, nullptr},
        {"a second signal, --record", true, SIGINT, SIGTERM, -1, nullptr},
    };
    const std::string data = asset_dir().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::vector<std::string> argv = {globz_program(), "--dir", data,   "--trace",
                                         "t.txt",         "--wav", "a.wav"};
        if (c.record) {
            argv.insert(argv.end(), {"--record", "v.mkv", "--record-size", "320x240"});
        } else {
            // At the final prompt, where the run waits for eleven days of virtual time; the
            // shut-down report on the closed standard output is what notices it.
            argv.insert(argv.end(), {"--headless", "--frames", "fr", "--frame-range", "1-50",
                                     "--keys", "enter@0.5s escape@r40 enter@1000000s"});
        }
        CommandOptions options;
        options.cwd = dir.path();
        options.signal = c.signal;
        options.then_signal = c.then;
        if (c.record) {
            // In the second pass: the trace, the WAV and ffmpeg's video under way.
            options.signal_when_staged = true;
            options.staged_bytes = 4096;
        } else {
            options.signal_when = c.signal == SIGPIPE ? "Press ENTER" : "Unhooking keyboard";
        }
        CommandResult r = run_command(argv, options);
        ASSERT_FALSE(r.timed_out);
        if (c.exit_code < 0) {
            EXPECT_TRUE(r.end_signal == c.signal || (c.then && r.end_signal == c.then)) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        }
        if (c.line) {
            std::string last = r.err.substr(r.err.find_last_of('\r') + 1);
            EXPECT_TRUE(last.starts_with(c.line)) << r.err;
            EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(std::filesystem::exists(dir.path() / "t.txt"));
            EXPECT_TRUE(std::filesystem::exists(dir.path() / "a.wav"));
        }
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
        expect_whole_or_absent(dir.path());
    }
}

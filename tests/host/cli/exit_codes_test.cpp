// globz from the command line as a user runs it: one exit code per kind of failure, one line
// on standard error saying what and why, and no file left half-written or clobbered.
#include "tests/runs/run_support.h"
#include "tests/support/command.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/mount.h>

using namespace test_support;

namespace {

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(ExitCodes, EachKindOfFailureHasItsCodeAndLeavesFilesAsTheyWere) {
    struct Case {
        const char* what;
        std::vector<std::string> args; // after the program; t.txt and a.wav exist beforehand
        int exit_code;
        const char* message; // in the one line on standard error
        bool files_kept;     // t.txt and a.wav as they were
    };
    const std::string data = asset_dir().string();
    const Case cases[] = {
        {"no terminal for --terminal",
         {"--terminal", "--trace", "t.txt", "--wav", "a.wav"},
         2,
         "--terminal needs a terminal",
         true},
        {"a run that ends before its scene",
         {"--headless", "--dir", data, "--start-at", "falling_sand", "--keys", "escape@r100",
          "--trace", "t.txt", "--wav", "a.wav"},
         2,
         "--start-at falling_sand: the run never reaches scene 9 (the run is 0:01.",
         true},
        {"a video name ffmpeg takes for a pattern",
         {"--dir", data, "--record", "%03d.png", "--trace", "t.txt"},
         2,
         "ffmpeg would take the % for a pattern",
         true},
        {"a bad option", {"--trace", "", "--wav", "a.wav"}, 2, "--trace needs a name", true},
        {"a full disk under the trace",
         {"--headless", "--dir", data, "--keys", "escape@r300", "--trace", "/dev/full", "--wav",
          "a.wav"},
         1,
         "cannot write trace file /dev/full: No space left on device",
         false},
        {"a full disk under the WAV",
         {"--headless", "--dir", data, "--keys", "escape@r300", "--wav", "/dev/full"},
         1,
         "cannot write WAV file /dev/full: No space left on device",
         true},
        {"a folder for a file",
         {"--headless", "--dir", data, "--trace", "."},
         1,
         "cannot write .: it is a directory",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::ofstream(dir.path() / "t.txt") << "old trace";
        std::ofstream(dir.path() / "a.wav") << "old sound";
        std::vector<std::string> argv = {globz_program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandOptions options;
        options.cwd = dir.path();
        CommandResult r = run_command(argv, options);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.files_kept) {
            EXPECT_EQ(read_file(dir.path() / "t.txt"), "old trace");
            EXPECT_EQ(read_file(dir.path() / "a.wav"), "old sound");
            EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.wav", "t.txt"}));
        }
    }
}

TEST(ExitCodes, AnInterruptedRunSaysWhatItsCapturesHold) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int signal;
        const char* when; // on standard output or error
        const char* message;
        bool trace_written;
    };
    const std::string data = asset_dir().string();
    const Case cases[] = {
        // A prompt that waits for eleven days of virtual time: the run is surely still going.
        {"Ctrl+C at the first prompt",
         {"--headless", "--dir", data, "--keys", "enter@1000000s", "--trace", "t.txt"},
         SIGINT,
         "Press ENTER",
         "globz: interrupted; t.txt holds the run up to ",
         true},
        {"SIGTERM at the last prompt",
         {"--headless", "--dir", data, "--keys", "enter@1s escape@r100 enter@1000000s", "--trace",
          "t.txt"},
         SIGTERM,
         "QUITTING",
         "globz: interrupted; t.txt holds the run up to ",
         true},
        {"Ctrl+C while --record takes the sound track",
         {"--dir", data, "--keys", "enter@1000000s", "--record", "v.mp4", "--trace", "t.txt"},
         SIGINT,
         nullptr, // once the video's hidden file is there
         "globz: interrupted; v.mp4 not written",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::vector<std::string> argv = {globz_program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandOptions options;
        options.cwd = dir.path();
        options.signal = c.signal;
        options.signal_when = c.when ? c.when : "";
        options.signal_when_staged = !c.when;
        CommandResult r = run_command(argv, options);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 130) << r.err;
        EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.trace_written) {
            std::string trace = read_file(dir.path() / "t.txt");
            EXPECT_TRUE(trace.empty() || trace.back() == '\n');
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.txt"});
        } else {
            EXPECT_TRUE(names_in(dir.path()).empty());
        }
    }
}

// A disk that fills up under the frames: the PNGs that made it are whole, the one that did not
// is gone, and the run says so.
TEST(ExitCodes, ADiskFullOfFramesKeepsOnlyWholeFiles) {
    ScratchDir dir;
    std::filesystem::path disk = dir.path() / "disk";
    std::filesystem::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); CI runs as root and can";
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{disk};
    CommandOptions options;
    options.cwd = dir.path();
    CommandResult r = run_command({globz_program(), "--headless", "--dir", asset_dir(), "--keys",
                                   "enter@0.5s escape@r400", "--frames", "disk/f"},
                                  options);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("frames written before it"), std::string::npos) << r.err;
    std::vector<std::string> frames = names_in(disk / "f");
    EXPECT_FALSE(frames.empty());
    for (const std::string& name : frames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name.starts_with("frame-")) << "no hidden file left";
        std::string png = read_file(disk / "f" / name);
        ASSERT_GE(png.size(), 12u);
        EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << "a whole PNG";
    }
}

TEST(ExitCodes, WithoutTheAssetFilesTheHostSaysWhichAndWhere) {
    struct Case {
        std::vector<std::string> present;
        const char* message;
    };
    const Case cases[] = {
        {{}, "skull.pak, zupip.pak, flat1.pak and flat2.pak not found in "},
        {{"skull.pak", "ZUPIP.PAK", "flat1.pak"}, "globz: flat2.pak not found in "},
        {{"skull.pak", "zupip.pak", "flat1.pak", "flat2.pak"}, nullptr},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        for (const std::string& name : c.present) {
            std::string source = name;
            std::transform(source.begin(), source.end(), source.begin(), ::tolower);
            std::filesystem::copy_file(asset_dir() / source, dir.path() / name);
        }
        CommandOptions options;
        options.cwd = dir.path();
        CommandResult r = run_command(
            {globz_program(), "--headless", "--dir", dir.path().string(), "--keys", "escape@r10"},
            options);
        EXPECT_EQ(r.exit_code, 0) << "the program runs without them, as on a PC";
        if (!c.message) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(dir.path().string() + ";"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--dir"), std::string::npos) << r.err;
    }
}

// What the program passes over in silence, as on a PC, the host names in one line on standard
// error: an asset file it refused or could not open, a short one behind error 100, a card
// whose interrupt never came. The program's own report stays as it is.
#include "tests/runs/run_support.h"
#include "tests/support/command.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace test_support;

namespace {} // namespace

TEST(HostSays, WhatTheProgramPassesOverInOneLine) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil; // the data folder, all four files there
        std::vector<std::string> args;
        int exit_code;
        const char* message; // nullptr: nothing to say
    };
    auto write = [](const fs::path& path, std::string_view bytes) {
        fs::remove_all(path);
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const Case cases[] = {
        {"all there", [](const fs::path&) {}, {}, 0, nullptr},
        {"a bad magic",
         [&](const fs::path& d) { write(d / "skull.pak", std::string("PKHX\0\0xxxx", 10)); },
         {},
         0,
         "skull.pak in "},
        {"a bad mode byte",
         [&](const fs::path& d) { write(d / "zupip.pak", std::string("PKHF\2\0", 6)); },
         {},
         0,
         "zupip.pak in "},
        {"a folder",
         [](const fs::path& d) {
             fs::remove(d / "flat1.pak");
             fs::create_directory(d / "flat1.pak");
         },
         {},
         0,
         "flat1.pak in "},
        {"a FIFO",
         [](const fs::path& d) {
             fs::remove(d / "flat2.pak");
             mkfifo((d / "flat2.pak").c_str(), 0644);
         },
         {},
         0,
         "flat2.pak in "},
        {"a link to /dev/zero",
         [](const fs::path& d) {
             fs::remove(d / "skull.pak");
             fs::create_symlink("/dev/zero", d / "skull.pak");
         },
         {},
         0,
         "skull.pak in "},
        {"a short file",
         [&](const fs::path& d) { write(d / "flat1.pak", "PKH"); },
         {},
         100,
         "run-time error 100): flat1.pak is 3 bytes long"},
        {"BLASTER on another line than the card's",
         [](const fs::path&) {},
         {"--blaster", "A220 I5 D1"},
         0,
         "the sound card's interrupt never came, so its sound stopped after one block: BLASTER "
         "says \"A220 I5 D1\", the card is at A220 I7 D1"},
        {"BLASTER on another DMA channel",
         [](const fs::path&) {},
         {"--blaster", "A220 I7 D3"},
         0,
         "BLASTER says \"A220 I7 D3\", the card is at A220 I7 D1"},
    };
    const std::vector<std::string> why = {
        "is refused by the program: it does not begin with PKHF",
        "is refused by the program: its mode byte is 2",
        "is a directory",
        "is a FIFO",
        "is a link to a device",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        for (const std::string name : {"skull.pak", "zupip.pak", "flat1.pak", "flat2.pak"})
            fs::copy_file(asset_dir() / name, dir.path() / name);
        c.spoil(dir.path());
        std::vector<std::string> argv = {globz_program(),     "--headless", "--dir",
                                         dir.path().string(), "--keys",     "enter@1s escape@20s"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandOptions options;
        options.cwd = dir.path();
        CommandResult r = run_command(argv, options);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.out.find("Loading the Skull  : done"), std::string::npos)
            << "the program's report as it was";
        if (!c.message) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (std::string_view(c.message).ends_with(" in ")) {
            EXPECT_TRUE(std::any_of(why.begin(), why.end(), [&](const std::string& w) {
                return r.err.find(w) != std::string::npos;
            })) << r.err;
        }
    }
}

// Without the music the card plays its silence, 80h (0 in the WAV), and not full negative.
TEST(HostSays, MusicThatDidNotLoadIsSilence) {
    struct Case {
        std::vector<std::string> present;
        double silent; // the share of a whole loop of the music (7.4 s from 9 s on) at 0
    };
    const Case cases[] = {
        {{"skull.pak", "zupip.pak"}, 1.0},
        {{"skull.pak", "zupip.pak", "flat1.pak"}, 0.25}, // the last of four pieces
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        for (const std::string& name : c.present)
            std::filesystem::copy_file(asset_dir() / name, dir.path() / name);
        host::Options o = headless_options(dir.path(), "enter@1s escape@17s");
        o.wav = dir.path() / "w.wav";
        run_session(o);
        std::string wav = read_file(*o.wav);
        const auto from = static_cast<std::size_t>(9.0 * 44100);
        const auto to = static_cast<std::size_t>((9.0 + 59248 / 8000.0) * 44100);
        ASSERT_GT(wav.size(), 44 + 2 * to);
        std::size_t zero = 0;
        for (std::size_t i = from; i < to; ++i)
            zero += wav[44 + 2 * i] == 0 && wav[44 + 2 * i + 1] == 0;
        EXPECT_NEAR(static_cast<double>(zero) / static_cast<double>(to - from), c.silent, 0.03)
            << "the music itself is at 80h now and then";
    }
}

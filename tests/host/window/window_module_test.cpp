// The program itself links no SDL: a run that opens no window and plays no sound loads none
// of it, and the window's module, found beside the program, is loaded only for a window.
#include "tests/host/window/window_support.h"
#include "tests/support/command.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <fstream>

using namespace window_test;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::shell_output;

namespace {

// A window on SDL's drivers that need no display or sound server.
Environment dummy_drivers() {
    return {{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, {"BLASTER"}};
}

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(SdlModule, TheProgramLinksNoSdlAndRunsWithoutAWindowLoadNone) {
    std::string linked = shell_output("ldd " + globz_binary().string());
    EXPECT_NE(linked.find("libc.so"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libSDL2"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libX11"), std::string::npos) << linked;
    const std::string data = test_support::asset_dir().string();
    for (std::string run : {"--headless --stop-at r10", "--timedemo"}) {
        SCOPED_TRACE(run);
        // The dynamic linker names each library it loads as it starts it.
        std::string loaded = shell_output("LD_DEBUG=libs " + globz_binary().string() + " " + run +
                                          " --dir " + data + " 2>&1 >/dev/null | grep 'init:'");
        EXPECT_NE(loaded.find("libstdc++"), std::string::npos) << loaded;
        EXPECT_EQ(loaded.find("globz-sdl"), std::string::npos) << loaded;
        EXPECT_EQ(loaded.find("libSDL2"), std::string::npos) << loaded;
    }
}

TEST(SdlModule, AWindowLoadsItFromBesideTheProgram) {
    ScratchDir scratch;
    Child child({globz_binary().string(), "--dir", test_support::asset_dir().string(), "--keys",
                 "enter@0.1s", "--stop-at", "0.3s"},
                dummy_drivers(), scratch.path() / "out", scratch.path() / "err");
    EXPECT_EQ(child.wait(20s), std::optional<int>(0)) << read_file(scratch.path() / "err");
    EXPECT_EQ(read_file(scratch.path() / "err"), "");
}

// A copy of the program with no module where it looks, or a broken one: a window says so in one
// line and fails; every run without one plays as ever. A module in the working directory or
// on the library path is never taken.
TEST(SdlModule, MissingOrBrokenAWindowSaysWhereAndWhyAndOtherRunsPlay) {
    struct Case {
        const char* what;
        bool broken_beside; // an empty file beside the program, else none anywhere it looks
        const char* where;  // the folder named, under the scratch folder
        const char* why;    // after the module's name
    };
    // The installed folder is under lib/, for the architecture where the system has one.
    const Case cases[] = {
        {"none", false, "lib/", "/globz/globz-sdl.so: cannot open shared object file"},
        {"broken", true, "bin", "/globz-sdl.so: file too short"},
    };
    const std::string data = test_support::asset_dir().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        std::filesystem::path bin = scratch.path() / "bin", cwd = scratch.path() / "cwd";
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(cwd);
        std::filesystem::copy_file(globz_binary(), bin / "globz");
        if (c.broken_beside) std::ofstream(bin / "globz-sdl.so") << "";
        std::filesystem::copy_file(globz_binary().parent_path() / "globz-sdl.so",
                                   cwd / "globz-sdl.so");
        Environment env = dummy_drivers();
        env.set["LD_LIBRARY_PATH"] = cwd.string();
        std::vector<std::string> window = {"/bin/sh", "-c",
                                           "cd " + cwd.string() + " && exec " +
                                               (bin / "globz").string() + " --dir " + data +
                                               " --keys enter@0.1s --stop-at 0.3s"};
        Child child(window, env, scratch.path() / "out", scratch.path() / "err");
        EXPECT_EQ(child.wait(20s), std::optional<int>(1));
        std::string err = read_file(scratch.path() / "err");
        EXPECT_EQ(lines(err), 1) << err;
        const std::string named = "globz: cannot load " + (scratch.path() / c.where).string();
        EXPECT_TRUE(err.starts_with(named)) << err;
        EXPECT_NE(err.find(c.why, named.size()), std::string::npos) << err;
        EXPECT_EQ(
            run_command({(bin / "globz").string(), "--headless", "--dir", data, "--stop-at", "r10"},
                        env),
            0);
        EXPECT_EQ(run_command({(bin / "globz").string(), "--timedemo", "--dir", data}, env), 0);
    }
}

#include "host/audio/sdl_module.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <fstream>

using test_support::ScratchDir;

// Beside the program in the build tree, else the installed folder relative to the program.
TEST(SdlModule, IsFoundBesideTheProgramElseInTheInstalledFolder) {
    struct Case {
        const char* what;
        bool beside;
        const char* from_bin;
        const char* expected; // under the scratch folder
    };
    const Case cases[] = {
        {"the build tree", true, "../lib/globz", "bin/globz-sdl.so"},
        {"installed", false, "../lib/globz", "lib/globz/globz-sdl.so"},
        {"installed for one architecture", false, "../lib/x86_64-linux-gnu/globz",
         "lib/x86_64-linux-gnu/globz/globz-sdl.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        std::filesystem::create_directory(scratch.path() / "bin");
        if (c.beside) std::ofstream(scratch.path() / "bin" / host::kSdlModuleName) << "";
        EXPECT_EQ(host::find_sdl_module(scratch.path() / "bin", c.from_bin),
                  scratch.path() / c.expected);
    }
}

// Inputs that would never end, or take ages: each is refused before it is read, in one line
// naming the limit, and at once.
#include "tests/runs/run_support.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

using namespace test_support;

TEST(BoundedInputs, EachIsAnsweredWithinASecondInOneLineNamingTheLimit) {
    ScratchDir dir;
    const std::filesystem::path data = dir.path() / "data";
    std::filesystem::create_directory(data);
    for (const char* name : {"zupip.pak", "flat1.pak", "flat2.pak"})
        std::filesystem::copy_file(asset_dir() / name, data / name);
    // A valid header grown to 200 MB (sparse: nothing is written).
    std::filesystem::copy_file(asset_dir() / "skull.pak", data / "skull.pak");
    std::filesystem::resize_file(data / "skull.pak", 200'000'000);
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.conf");
    const std::string key(120'000, 'a'); // near the most one argument may be

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {"/dev/zero as settings", {"--config", "/dev/zero"}, 2, "longer than 65536 bytes"},
        {"settings that link to /dev/zero",
         {"--config", "zero.conf"},
         2,
         "zero.conf: longer than 65536 bytes"},
        {"a long key script", {"--keys", key}, 2, "more than the 65536 a script may be"},
        {"a 200 MB asset file",
         {"--dir", data.string(), "--keys", "escape@r1"},
         0,
         "skull.pak in " + data.string() + " is 200000000 bytes long, more than the 2089963"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {globz_program(), "--headless"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandOptions options;
        options.cwd = dir.path();
        auto started = std::chrono::steady_clock::now();
        CommandResult r = run_command(argv, options);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(seconds, 1.0);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 400u) << "the value is not echoed whole";
    }
}

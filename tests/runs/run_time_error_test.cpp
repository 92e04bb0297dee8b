// The program's run-time errors, as whole runs report them.
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

using namespace test_support;

namespace {

void copy_assets_to(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(asset_dir()))
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

void cut_file(const std::filesystem::path& file, std::uintmax_t bytes) {
    std::filesystem::resize_file(file, bytes);
}

// The address of the run's one-line error report, checked for its form.
std::string error_address(const RunResult& run, int code) {
    std::smatch m;
    std::regex line("Runtime error " + std::to_string(code) +
                    " at ([0-9A-F]{4}:[0-9A-F]{4})\\.\r\n$");
    if (!std::regex_search(run.console, m, line)) return "no report in: " + run.console;
    return m[1];
}

} // namespace

// Each failing call of the program has an address of its own, the same in every run.
TEST(RunTimeError, EachFailingCallSiteHasItsOwnAddress) {
    struct Case {
        const char* what;
        unsigned memory_kb;
        const char* cut; // asset file made short, or nothing
        std::uintmax_t bytes;
        int code;
    } cases[] = {
        {"second page", 128, nullptr, 0, 203},
        {"skull buffer", 200, nullptr, 0, 203},
        {"zupip buffer", 300, nullptr, 0, 203},
        {"header of a 3-byte file", 640, "skull.pak", 3, 100},
        {"table of a 500-byte file", 640, "zupip.pak", 500, 100},
    };
    std::set<std::string> addresses;
    for (const Case& c : cases) {
        ScratchDir dir;
        copy_assets_to(dir.path());
        if (c.cut) cut_file(dir.path() / c.cut, c.bytes);
        host::Options o = headless_options(dir.path());
        o.memory_kb = c.memory_kb;
        RunResult run = run_session(o);
        EXPECT_EQ(run.exit_code, c.code) << c.what;
        std::string address = error_address(run, c.code);
        EXPECT_EQ(address, error_address(run_session(o), c.code)) << c.what << ": run again";
        EXPECT_TRUE(addresses.insert(address).second) << c.what << " shares " << address;
    }
}

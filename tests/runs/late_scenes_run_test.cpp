#include "tests/runs/reference_trace.h"
#include "tests/runs/run_support.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace test_support;

namespace {

struct TracedRun {
    RunResult result;
    std::string trace;
};

TracedRun traced_run(const ScratchDir& dir, const char* name, machine::BusCosts costs = {}) {
    host::Options o = headless_options(asset_dir());
    o.trace = dir.path() / name;
    o.costs = costs;
    TracedRun run{run_session(o), {}};
    std::ifstream in(*o.trace);
    std::stringstream text;
    text << in.rdbuf();
    run.trace = text.str();
    return run;
}

std::uint32_t crc_of(const std::string& text) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

} // namespace

// One retrace per wait of the ten scenes: 410 + 1012 + 1096 + 836 + 740 + 256 + 1201 + 1410 +
// 3308 + 409.
TEST(WholeRun, ThePicturesDependNeitherOnTheRunNorOnTheMachinesSpeed) {
    ScratchDir dir;
    TracedRun first = traced_run(dir, "first.txt");
    TracedRun again = traced_run(dir, "again.txt");
    TracedRun slow = traced_run(
        dir, "slow.txt", {.port_access = 3000, .display_byte = 2000, .display_block_byte = 150});
    TracedRun fast = traced_run(dir, "fast.txt",
                                {.port_access = 100, .display_byte = 20, .display_block_byte = 2});
    EXPECT_EQ(first.result.exit_code, 0);
    EXPECT_EQ(first.result.retraces, 10678u);
    EXPECT_EQ(std::count(first.trace.begin(), first.trace.end(), '\n'),
              static_cast<std::ptrdiff_t>(first.result.retraces));
    EXPECT_TRUE(first.trace == again.trace) << "two runs differ";
    EXPECT_TRUE(first.trace == slow.trace) << "a slower machine shows other pictures";
    EXPECT_TRUE(first.trace == fast.trace) << "a faster machine shows other pictures";
    EXPECT_EQ(slow.result.exit_code, 0);
    EXPECT_EQ(fast.result.exit_code, 0);
    EXPECT_EQ(first.result.retraces, reference::trace().retraces);
    EXPECT_EQ(crc_of(first.trace), reference::trace().crc)
        << "the pictures are not the reference's";
}

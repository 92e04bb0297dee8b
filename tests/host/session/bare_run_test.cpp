// Whole runs in an empty folder, without the asset files, and with too little memory: the
// reports and the exit code say what went wrong.
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace test_support;

namespace {

const std::string kStartReportHead = "\r\n== ENTERING Quimbo GLOBZ Demo ==\r\n\r\n"
                                     "\xFE Allocating memory  : done\r\n"
                                     "\xFE Making cos/sin tab : done\r\n"
                                     "\xFE Loading the Skull  : done\r\n"
                                     "\xFE Loading the Zupip  : done\r\n"
                                     "\xFE Loading the Muzik  : done\r\n";
const std::string kStartReportTail = "\xFE Hooking keyboard   : done\r\n"
                                     "\r\nPress ENTER key when ready... ";
const std::string kQuitReport = "== QUITTING Quimbo GLOBZ Demo ==\r\n\r\n"
                                "\xFE Restoring sound    : done\r\n"
                                "\xFE Restoring memory   : done\r\n"
                                "\xFE Unhooking keyboard : done\r\n"
                                "\r\nPress ENTER key when ready... ";

} // namespace

TEST(BareRun, WithoutAssetsOrCardTheReportsAreCompleteAndTheRunEndsWithZero) {
    ScratchDir dir;
    host::Options o = headless_options(dir.path());
    o.trace = dir.path() / "trace.txt";
    // No card and no BLASTER: the sound line fails.
    RunResult r;
    {
        setenv("BLASTER", "", 1);
        r = run_session(o);
        unsetenv("BLASTER");
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, kStartReportHead + "\xFE Initializing sound : failed\r\n" +
                             kStartReportTail + kQuitReport);
    std::ifstream trace(*o.trace);
    std::string line;
    std::uint64_t lines = 0;
    while (std::getline(trace, line)) ++lines;
    EXPECT_EQ(lines, r.retraces);
}

TEST(BareRun, NotEnoughMemoryEndsWithRunTimeError203AfterTheLabel) {
    ScratchDir dir;
    host::Options o = headless_options(dir.path());
    o.memory_kb = 256; // the heap starts at 64 KiB: three buffers fit, the fourth does not
    RunResult r = run_session(o);
    EXPECT_EQ(r.exit_code, 203);
    const std::string head = "\r\n== ENTERING Quimbo GLOBZ Demo ==\r\n\r\n\xFE Allocating memory  "
                             ": Runtime error 203 at ";
    EXPECT_TRUE(r.console.starts_with(head)) << r.console;
    EXPECT_TRUE(r.console.ends_with(".\r\n")) << r.console;
    EXPECT_EQ(r.console.find("QUITTING"), std::string::npos);
}

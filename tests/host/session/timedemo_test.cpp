#include "host/session/timedemo.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

using namespace test_support;

TEST(Timedemo, TheLineOfAShortRunParsesBackToItsFigures) {
    host::Options o = headless_options(asset_dir(), "enter@0.5s escape@r300");
    o.timedemo = true;
    host::TimedemoResult r;
    EXPECT_EQ(host::run_timedemo(o, r), 0);
    EXPECT_EQ(r.retraces, 300u); // the shut-down waits on no retrace
    EXPECT_GT(r.virtual_seconds, 300 / 70.1);
    EXPECT_GT(r.wall_seconds, 0);

    std::string line = host::timedemo_line(r);
    auto parsed = host::parse_timedemo_line(line);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->retraces, r.retraces);
    EXPECT_NEAR(parsed->virtual_seconds, r.virtual_seconds, 0.001);
    EXPECT_NEAR(parsed->wall_seconds, r.wall_seconds, 0.001);
}

TEST(Timedemo, LinesThatAreNotOneDoNotParse) {
    for (const char* line : {"", "timedemo: 12 retraces",
                             "timedemo: x retraces, 1.0 virtual s, "
                             "1.0 wall s, 1.0 times real time",
                             "timedemo: 1 retraces, 1.0 virtual s, 1.0 wall s, 1.0 times real "
                             "time and more"})
        EXPECT_FALSE(host::parse_timedemo_line(line)) << line;
    auto r = host::parse_timedemo_line(
        "timedemo: 10678 retraces, 158.861 virtual s, 0.836 wall s, 190.1 times real time");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->retraces, 10678u);
    EXPECT_NEAR(r->speed(), 158.861 / 0.836, 1e-9);
}

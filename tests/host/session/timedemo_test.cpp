#include "host/session/timedemo.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using namespace test_support;

namespace {

// The figures of a timedemo line, as a script reading the output takes them.
std::optional<host::TimedemoResult> parse_timedemo_line(const std::string& line) {
    host::TimedemoResult r;
    unsigned long long retraces = 0;
    double speed = 0;
    int end = 0;
    if (std::sscanf(line.c_str(),
                    "timedemo: %llu retraces, %lf virtual s, %lf wall s, %lf times real time%n",
                    &retraces, &r.virtual_seconds, &r.wall_seconds, &speed, &end) != 4 ||
        static_cast<std::size_t>(end) != line.size())
        return std::nullopt;
    r.retraces = retraces;
    return r;
}

} // namespace

TEST(Timedemo, TheLineOfAShortRunParsesBackToItsFigures) {
    host::Options o = headless_options(asset_dir(), "enter@0.5s escape@r300");
    host::TimedemoResult r;
    EXPECT_EQ(host::run_timedemo(o, r), 0);
    EXPECT_EQ(r.retraces, 300u); // the shut-down waits on no retrace
    EXPECT_GT(r.virtual_seconds, 300 / 70.1);
    EXPECT_GT(r.wall_seconds, 0);

    std::string line = host::timedemo_line(r);
    auto parsed = parse_timedemo_line(line);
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
        EXPECT_FALSE(parse_timedemo_line(line)) << line;
    auto r = parse_timedemo_line(
        "timedemo: 10678 retraces, 158.861 virtual s, 0.836 wall s, 190.1 times real time");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->retraces, 10678u);
    EXPECT_NEAR(r->speed(), 158.861 / 0.836, 1e-9);
}

#include "host/session/moment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using machine::kMillisecond;
using machine::kSecond;

struct Good {
    const char* text;
    std::uint64_t retrace;
    machine::Nanoseconds time;
};

TEST(Moment, RetracesAndTimesInEveryForm) {
    const Good cases[] = {
        {"r1", 1, 0},
        {"R1200", 1200, 0},
        {"2.5s", 0, 2500 * kMillisecond},
        {"250ms", 0, 250 * kMillisecond},
        {"0s", 0, 0},
        {".5s", 0, 500 * kMillisecond},
        {"0.1s", 0, 100 * kMillisecond},   // exact, not 0.1 as a double
        {"1.0000000005s", 0, kSecond + 1}, // below a nanosecond rounds half up
        {"1.5ms", 0, 1500 * 1000},
        {"1:35", 0, 95 * kSecond},
        {"0:07.25", 0, 7250 * kMillisecond},
        {"12:00", 0, 720 * kSecond},
        {"1000000s", 0, 1000000 * kSecond},
    };
    for (const Good& c : cases) {
        host::Moment m = host::parse_moment(c.text);
        EXPECT_EQ(m.at_retrace, c.retrace) << c.text;
        EXPECT_EQ(m.time, c.time) << c.text;
    }
}

TEST(Moment, MalformedOnesAreRefused) {
    for (const char* bad :
         {"",       "r",          "r0",       "r-3", "r12x", "5",  "s",   "ms",     "-1s",   "1e3s",
          "1.2.3s", "1000000.5s", "2000000s", "1:5", "1:60", "1:", ":30", "1.5:00", "1:30s", "abc"})
        EXPECT_THROW(host::parse_moment(bad), std::invalid_argument) << bad;
}

TEST(Moment, AListNamesItsBadEntry) {
    auto list = host::parse_moments("r120, 2.5s 1:35", "screenshot moment");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].time, 95 * kSecond);
    try {
        host::parse_moments("r1 x9", "screenshot moment");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("bad screenshot moment 'x9': ", 0), 0u) << e.what();
    }
}

// Tenths cut, not rounded, so a clock never shows a time not yet reached; it reads back as a
// moment at or before the time.
TEST(Moment, AClockTextShowsTenthsAndReadsBack) {
    const struct {
        machine::Nanoseconds time;
        const char* text;
    } cases[] = {
        {-5 * kSecond, "0:00.0"},           {0, "0:00.0"},
        {99 * kMillisecond, "0:00.0"},      {21'450 * kMillisecond, "0:21.4"},
        {158'900 * kMillisecond, "2:38.9"}, {3600 * kSecond, "60:00.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::clock_text(c.time), c.text) << c.time;
        EXPECT_LE(host::parse_moment(c.text).time, std::max<machine::Nanoseconds>(c.time, 0));
    }
}

} // namespace

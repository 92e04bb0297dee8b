#include "host/session/moment.h"
#include "host/window/window_screenshots.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(ScreenshotMoments, RetracesAndVirtualTimes) {
    auto m = host::parse_moments("r120, 2.5s 800ms r1", "screenshot moment");
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].at_retrace, 120u);
    EXPECT_EQ(m[1].at_retrace, 0u);
    EXPECT_EQ(m[1].time, 2500 * machine::kMillisecond);
    EXPECT_EQ(m[2].time, 800 * machine::kMillisecond);
    EXPECT_EQ(m[3].at_retrace, 1u);
    EXPECT_TRUE(host::parse_moments("", "screenshot moment").empty());
    for (const char* bad : {"r0", "r", "rx", "12", "1.5h", "-1s", "s"})
        EXPECT_THROW(host::parse_moments(bad, "screenshot moment"), std::invalid_argument) << bad;
}

TEST(ScreenshotNames, CarryTheTimeTheRetraceAndTheFrame) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    t.tm_isdst = -1;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
    EXPECT_EQ(host::screenshot_name(when, 120, 4567), "globz-20250131-235958-r000120-f004567.png");
}

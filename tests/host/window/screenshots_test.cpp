#include "host/cli/command_line.h"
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

TEST(ScreenshotMoments, TheWindowOptionsParseAndDoNotGoWithHeadless) {
    const char* ok[] = {"globz", "--scale",       "4",         "--fullscreen", "--screenshot-at",
                        "r5 1s", "--screenshots", "/tmp/shots"};
    auto parsed = host::parse_command_line(8, ok);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->scale, 4);
    EXPECT_TRUE(parsed.options->fullscreen);
    EXPECT_EQ(parsed.options->screenshot_at.size(), 2u);
    EXPECT_EQ(parsed.options->screenshots, "/tmp/shots");

    const char* headless[] = {"globz", "--headless", "--scale", "2"};
    EXPECT_EQ(host::parse_command_line(4, headless).exit_code, 2);
    const char* too_large[] = {"globz", "--scale", "17"};
    EXPECT_EQ(host::parse_command_line(3, too_large).exit_code, 2);
    // 0 says what the default does: a size from the desktop.
    const char* zero[] = {"globz", "--scale", "0"};
    auto from_desktop = host::parse_command_line(3, zero);
    ASSERT_TRUE(from_desktop.options);
    EXPECT_EQ(from_desktop.options->scale, 0);
    const char* moment[] = {"globz", "--screenshot-at", "r0"};
    EXPECT_EQ(host::parse_command_line(3, moment).exit_code, 2);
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

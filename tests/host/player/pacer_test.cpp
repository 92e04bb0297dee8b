#include "host/player/pacer.h"
#include "machine/vga.h"
#include "tests/host/player/fake_clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using machine::kMillisecond;

using test_support::FakeClock;

TEST(Pacer, VirtualTimeFollowsTheWallClockBySleeping) {
    FakeClock clock;
    host::Pacer pacer(clock);
    pacer.wait_for(0);
    auto start = clock.now();
    for (std::uint64_t f = 1; f <= 700; ++f) {
        clock.busy(2ms); // work on each frame, well within the frame
        pacer.wait_for(machine::Vga::frame_start(f));
        auto wall = clock.now() - start;
        EXPECT_EQ(wall, std::chrono::nanoseconds(machine::Vga::frame_start(f))) << f;
    }
    EXPECT_EQ(clock.sleeps, 700);
    EXPECT_EQ(pacer.written_off(), 0);
}

TEST(Pacer, ASmallLagIsCaughtUpWithoutSleeping) {
    FakeClock clock;
    host::Pacer pacer(clock);
    pacer.wait_for(0);
    clock.busy(30ms); // longer than two frames
    pacer.wait_for(machine::Vga::frame_start(1));
    pacer.wait_for(machine::Vga::frame_start(2));
    EXPECT_EQ(clock.sleeps, 0);
    pacer.wait_for(machine::Vga::frame_start(3)); // 42.8 ms: on time again
    EXPECT_EQ(clock.sleeps, 1);
    EXPECT_EQ(pacer.written_off(), 0);
}

TEST(Pacer, FallingFarBehindSlowsVirtualTimeInsteadOfRacingToCatchUp) {
    FakeClock clock;
    host::Pacer pacer(clock);
    pacer.wait_for(0);
    clock.busy(500ms); // the host stalled for half a second
    auto stalled = clock.now();
    pacer.wait_for(machine::Vga::frame_start(1));
    EXPECT_NEAR(static_cast<double>(pacer.written_off()),
                500e6 - static_cast<double>(machine::Vga::frame_start(1)), 1);
    // From here frames come one frame apart again instead of 35 at once.
    pacer.wait_for(machine::Vga::frame_start(2));
    EXPECT_EQ(clock.now() - stalled, std::chrono::nanoseconds(machine::Vga::frame_start(2) -
                                                              machine::Vga::frame_start(1)));
}

namespace {

// How many of `frames` monitor frames a display of `hz` gets when presented on schedule.
int presented(double hz, int frames, std::chrono::nanoseconds jitter = 0ns) {
    host::PresentSchedule schedule(hz);
    auto start = host::WallClock::TimePoint{std::chrono::seconds(1000)};
    int shown = 0;
    for (int f = 0; f < frames; ++f) {
        auto now =
            start + std::chrono::nanoseconds(machine::Vga::frame_start(f)) + (f % 3) * jitter;
        if (schedule.due(now)) {
            ++shown;
            schedule.presented(now);
        }
    }
    return shown;
}

} // namespace

TEST(PresentSchedule, A60HzDisplayGetsSixFramesInSeven) {
    // 7000 frames of 70.086 Hz last 99.877 s: 5992.6 refreshes at 60 Hz.
    const double seconds = static_cast<double>(machine::Vga::frame_start(7000)) / 1e9;
    EXPECT_NEAR(presented(60, 7000), seconds * 60, 2);
    EXPECT_NEAR(presented(60, 7000, 300us), seconds * 60, 2); // late wake-ups add no presents
    EXPECT_NEAR(presented(0, 7000), seconds * 60, 2);         // a display that does not say: 60 Hz
    EXPECT_NEAR(presented(50, 7000), seconds * 50, 2);
}

TEST(PresentSchedule, A70HzOrFasterDisplayGetsEveryFrame) {
    EXPECT_EQ(presented(70, 7000), 7000);
    EXPECT_EQ(presented(75, 7000), 7000);
    EXPECT_EQ(presented(144, 7000), 7000);
}

TEST(PresentSchedule, AfterAStallItDoesNotPresentEveryFrameToCatchUp) {
    host::PresentSchedule schedule(60);
    auto t = host::WallClock::TimePoint{std::chrono::seconds(1000)};
    schedule.presented(t);
    t += 2s; // the host stalled
    ASSERT_TRUE(schedule.due(t));
    schedule.presented(t);
    EXPECT_FALSE(schedule.due(t + 14ms));
    EXPECT_TRUE(schedule.due(t + 17ms));
}

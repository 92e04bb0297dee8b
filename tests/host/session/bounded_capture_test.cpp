// Captures stream in bounded steps: the samples are the same however the steps fall, and the
// host's notices each start a line of their own.
#include "host/session/bounded_resampling.h"
#include "host/session/notices.h"

#include <gtest/gtest.h>

#include <vector>

using machine::kMillisecond;
using machine::kSecond;

namespace {

// Levels at uneven times, with a long silence in the middle.
const std::vector<std::pair<machine::Nanoseconds, std::uint8_t>> kSteps = {
    {0, 0x90},
    {3 * kMillisecond + 17, 0x20},
    {40 * kMillisecond, 0x80},
    {20 * kSecond + 5, 0xF0},
    {20 * kSecond + 9 * kMillisecond, 0x80},
};
constexpr machine::Nanoseconds kEnd = 21 * kSecond + 3;

} // namespace

TEST(BoundedResampling, TheSamplesDoNotDependOnTheStepsAndNeverPileUp) {
    host::AudioResampler whole(44100);
    for (auto [time, level] : kSteps) whole.level(time, level);
    whole.advance_to(kEnd);

    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        SCOPED_TRACE(chunk);
        host::AudioResampler r(44100);
        std::vector<std::int16_t> taken;
        std::size_t most = 0;
        auto take = [&] {
            most = std::max(most, r.output().size());
            taken.insert(taken.end(), r.output().begin(), r.output().end());
            r.output().clear();
        };
        for (auto [time, level] : kSteps) {
            host::advance_in_steps(r, time, chunk, take);
            r.level(time, level);
        }
        host::advance_in_steps(r, kEnd, chunk, take);
        take();
        EXPECT_EQ(taken, whole.output());
        EXPECT_LE(most, 2 * chunk) << "at most two steps held at once, however long the silence";
    }
}

TEST(Notices, EachLineIsAnnouncedOnce) {
    int lines = 0;
    host::Notices notices([&] { ++lines; });
    testing::internal::CaptureStderr();
    notices << "globz: one\n";
    notices << "globz: two"
            << " and more\n";
    notices.flush();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "globz: one\nglobz: two and more\n");
    EXPECT_EQ(lines, 2);
}

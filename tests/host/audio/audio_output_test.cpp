#include "host/audio/audio_output.h"
#include "host/audio/audio_resampler.h"

#include <gtest/gtest.h>

#include <numeric>

using machine::kMillisecond;
using machine::kSecond;

namespace {

// The device's use of the resampler: whatever is complete by t, frame by frame.
void render_until(host::AudioResampler& r, machine::Nanoseconds t, std::vector<std::int16_t>& out) {
    r.advance_to(t);
    out.insert(out.end(), r.output().begin(), r.output().end());
    r.output().clear();
}

} // namespace

TEST(AudioResamplerStreaming, HoldsEachLevelAndWeighsAStepInsideASample) {
    host::AudioResampler r(1000); // one sample per millisecond
    std::vector<std::int16_t> out;
    render_until(r, 2 * kMillisecond, out); // nothing played yet: silence (80h)
    r.level(2 * kMillisecond, 0xC0);
    r.level(4 * kMillisecond + 250000, 0x40);        // a quarter into sample 4
    render_until(r, 6 * kMillisecond + 999999, out); // only whole samples come out
    std::vector<std::int16_t> want = {0, 0, 0x4000, 0x4000, 0x4000 / 4 - 3 * 0x4000 / 4, -0x4000};
    EXPECT_EQ(out, want);
    EXPECT_EQ(r.samples_completed(), 6u);
    render_until(r, 7 * kMillisecond, out);
    EXPECT_EQ(out.back(), -0x4000); // the level holds
}

TEST(AudioResamplerStreaming, An8kHzSquareWaveKeepsItsPeriodAndLevelsAt48kHz) {
    host::AudioResampler r(48000);
    // 1 kHz square wave from an 8 kHz DSP: 4 samples high, 4 low, levels 0xFF and 0x01.
    const machine::Nanoseconds dsp = kSecond / 8000;
    for (int i = 0; i < 8000; ++i) r.level(i * dsp, (i / 4) % 2 ? 0x01 : 0xFF);
    std::vector<std::int16_t> out;
    render_until(r, kSecond, out);
    ASSERT_EQ(out.size(), 48000u);
    for (std::size_t k = 0; k < out.size(); ++k) {
        std::int16_t want = (k / 24) % 2 ? -127 * 256 : 127 * 256;
        ASSERT_EQ(out[k], want) << k;
    }
}

TEST(AudioResamplerStreaming, ALateLevelTakesEffectAtOnceAndTheFullRangeComesThrough) {
    host::AudioResampler r(1000);
    std::vector<std::int16_t> out;
    render_until(r, 10 * kMillisecond, out);
    r.level(kMillisecond, 0xFF); // already rendered past: from the next sample on
    r.level(10 * kMillisecond + 500000, 0x00);
    render_until(r, 12 * kMillisecond, out);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[10], -128); // half 0xFF, half 0x00: a mean of 127.5
    EXPECT_EQ(out[11], -32768);
    r.level(12 * kMillisecond, 0xFF);
    render_until(r, 13 * kMillisecond, out);
    EXPECT_EQ(out[12], 32512);
}

TEST(AudioQueue, KeepsTheQueueNearItsTargetAndAlwaysUnder60ms) {
    const int rate = 48000;
    host::QueueLimits limits = host::queue_limits(rate);
    EXPECT_EQ(limits.target, 1440u);
    const std::size_t frame = 685; // one 70 Hz frame at 48 kHz
    struct Case {
        std::size_t queued;
        std::size_t silence, skip;
        std::ptrdiff_t adjust;
    } cases[] = {
        {0, 1440 - 685, 0, 0},     // the first frame, or an underrun: fill up to the target
        {200, 1440 - 885, 0, 0},   // nearly dry
        {755, 0, 0, 0},            // on target
        {900, 0, 0, -3},           // drifting full: shrink a little (1 in 200 at most)
        {600, 0, 0, 3},            // drifting empty: stretch a little
        {1300, 0, 1985 - 1440, 0}, // over 40 ms: back to the target at once
        {5000, 0, 685, 0},         // way over: leave out the whole frame
    };
    for (const Case& c : cases) {
        host::QueuePlan plan = host::plan_queue(c.queued, frame, limits);
        EXPECT_EQ(plan.silence, c.silence) << c.queued;
        EXPECT_EQ(plan.skip, c.skip) << c.queued;
        EXPECT_EQ(plan.adjust, c.adjust) << c.queued;
        std::size_t after = c.queued + plan.silence + frame - plan.skip + plan.adjust;
        if (c.queued < 5000) {
            // What the device takes at a time (10 ms) comes on top.
            EXPECT_LT(static_cast<double>(after + rate / 100) * 1000.0 / rate, 60.0) << c.queued;
        }
    }
}

TEST(AudioQueue, LengthChangesAreSpreadEvenly) {
    std::vector<std::int16_t> s(600);
    std::iota(s.begin(), s.end(), 0);
    auto shrunk = s;
    host::adjust_length(shrunk, -3);
    ASSERT_EQ(shrunk.size(), 597u);
    std::vector<int> gaps; // where a value was left out
    for (std::size_t i = 0, v = 0; i < shrunk.size(); ++i, ++v)
        if (shrunk[i] != static_cast<std::int16_t>(v)) gaps.push_back(static_cast<int>(v++));
    EXPECT_EQ(gaps, (std::vector<int>{100, 300, 500}));

    auto stretched = s;
    host::adjust_length(stretched, 2);
    ASSERT_EQ(stretched.size(), 602u);
    EXPECT_EQ(stretched[150], 150);
    EXPECT_EQ(stretched[151], 150); // repeated
    EXPECT_EQ(stretched[451], 450);
    EXPECT_EQ(stretched[452], 450);
    EXPECT_EQ(stretched[453], 451);
    EXPECT_EQ(stretched.back(), 599);
}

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

TEST(AudioQueue, StartsOnSilenceAndNeverTouchesWhatPlays) {
    const int rate = 48000;
    host::QueueLimits limits = host::queue_limits(rate);
    EXPECT_EQ(limits.target, 1680u);
    const std::size_t frame = 685; // one 70 Hz frame at 48 kHz
    struct Case {
        std::size_t queued;
        bool starting;
        std::size_t silence, skip;
    } cases[] = {
        {0, true, 1680 - 685, 0}, // the first frame after a stop, or dry: up to the target
        {200, false, 0, 0},       // nearly dry but playing: the ratio fills it
        {995, false, 0, 0},       // on target
        {1600, false, 0, 0},      // fuller: the ratio drains it
        {1700, false, 0, 685},    // over 48 ms with it: leave out the frame
        {5000, false, 0, 685},
    };
    for (const Case& c : cases) {
        host::QueuePlan plan = host::plan_queue(c.queued, frame, limits, c.starting);
        EXPECT_EQ(plan.silence, c.silence) << c.queued;
        EXPECT_EQ(plan.skip, c.skip) << c.queued;
        std::size_t after = c.queued + plan.silence + frame - plan.skip;
        // What the device takes at a time (10 ms) comes on top.
        if (c.queued < 5000) {
            EXPECT_LT(static_cast<double>(after + rate / 100) * 1000.0 / rate, 60.0) << c.queued;
        }
    }
}

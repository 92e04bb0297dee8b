#include "host/audio/audio_resampler.h"
#include "host/audio/output_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 48000;

// The amplitude of one frequency in the samples (Goertzel), over whole periods.
double amplitude(const std::vector<std::int16_t>& s, double hz, std::size_t from) {
    double w = 2 * std::numbers::pi * hz / kRate, re = 0, im = 0;
    std::size_t n = s.size() - from;
    for (std::size_t i = 0; i < n; ++i) {
        re += s[from + i] * std::cos(w * static_cast<double>(i));
        im += s[from + i] * std::sin(w * static_cast<double>(i));
    }
    return 2 * std::hypot(re, im) / static_cast<double>(n);
}

// A 1 kHz tone as the card plays it: 8 kHz samples held until the next, at the host rate.
std::vector<std::int16_t> card_tone(double seconds) {
    host::AudioResampler r(kRate);
    const machine::Nanoseconds period = machine::kSecond / 8000;
    for (int i = 0; i < seconds * 8000; ++i)
        r.level(i * period, static_cast<std::uint8_t>(
                                128 + std::lround(100 * std::sin(2 * std::numbers::pi * i / 8))));
    r.advance_to(static_cast<machine::Nanoseconds>(seconds * machine::kSecond));
    return r.output();
}

double db(double ratio) {
    return 20 * std::log10(ratio);
}

} // namespace

TEST(OutputStage, PassesTheMusicsBandAndTakesAwayTheStaircasesImages) {
    const std::vector<std::int16_t> card = card_tone(1.0);
    std::vector<std::int16_t> heard = card;
    host::OutputStage stage(kRate);
    stage.process(heard);
    const std::size_t settled = kRate / 2;
    struct Case {
        double hz;
        double least_db, most_db; // heard against the card's own output
    } cases[] = {
        {1000, -0.5, 0.5}, // the tone itself
        {7000, -200, -20}, // its mirror images about 8 kHz and its multiples
        {9000, -200, -30}, {15000, -200, -60}, {17000, -200, -60},
    };
    for (const Case& c : cases) {
        double card_level = amplitude(card, c.hz, settled);
        ASSERT_GT(card_level, 50) << c.hz << " Hz should be in the staircase";
        double change = db(amplitude(heard, c.hz, settled) / card_level);
        EXPECT_GE(change, c.least_db) << c.hz << " Hz";
        EXPECT_LE(change, c.most_db) << c.hz << " Hz";
    }
}

TEST(OutputStage, AConstantLevelDoesNotReachTheSpeaker) {
    // The power-on hiss sits far below silence: a step down that then holds for seconds.
    std::vector<std::int16_t> s(2 * kRate, 0);
    for (std::size_t i = kRate / 10; i < s.size(); ++i) s[i] = -28000;
    host::OutputStage stage(kRate);
    stage.process(s);
    EXPECT_LT(s[kRate / 10 + 50], -20000) << "the edge itself comes through";
    for (std::size_t i = kRate / 10 + kRate / 2; i < s.size(); ++i)
        ASSERT_GT(s[i], -300) << "still pushed out after half a second, sample " << i;
}

TEST(OutputStage, AfterAResetItStartsFromTheLevelAsItIsWithoutAThump) {
    host::OutputStage stage(kRate);
    std::vector<std::int16_t> before(kRate / 10, 12000);
    stage.process(before);
    stage.reset();
    std::vector<std::int16_t> after(kRate / 10, -20000);
    stage.process(after);
    for (std::int16_t v : after) ASSERT_EQ(v, 0);
}

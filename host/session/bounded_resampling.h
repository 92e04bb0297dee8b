#pragma once
#include "host/audio/audio_resampler.h"

#include <cstddef>
#include <cstdint>

namespace host {

// Brings `resampler` up to `time` in steps of at most `chunk` samples, handing the output to
// `take` after each, so that a long stretch at one level (a wait of hours at a prompt) never
// piles up in memory. The samples are the same however the steps fall.
template <typename Take>
void advance_in_steps(AudioResampler& resampler, machine::Nanoseconds time, std::size_t chunk,
                      Take&& take) {
    constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
    const std::uint64_t rate = resampler.rate();
    for (;;) {
        std::uint64_t n = resampler.samples_completed() + chunk;
        auto step = static_cast<machine::Nanoseconds>(n / rate * kNsPerSecond +
                                                      n % rate * kNsPerSecond / rate);
        if (step >= time) break;
        resampler.advance_to(step);
        take();
    }
    resampler.advance_to(time);
}

} // namespace host

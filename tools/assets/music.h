#pragma once
// The demo's music: one bar of a loop and its turnaround, 8-bit unsigned mono at 8000 Hz.
#include <cstdint>
#include <vector>

namespace assets {

constexpr int kSampleRate = 8000;
constexpr int kBarSamples = 14812;

struct Music {
    std::vector<std::uint8_t> loop_bar;       // played three times
    std::vector<std::uint8_t> turnaround_bar; // leads back into the loop
};

Music compose_music();

} // namespace assets

#pragma once
#include "machine/clock.h"

#include <cstdint>
#include <vector>

namespace host {

// The card's output level, a step function of virtual time, as 16-bit samples at a fixed rate
// whose length in virtual time can change as it plays, like a tape run faster or slower: the
// player's speed (the pitch goes with it) and the small corrections that keep the device's
// queue steady. Each sample is the mean level over its own interval, so a change of speed
// never jumps.
class TapeResampler {
  public:
    explicit TapeResampler(unsigned rate, std::uint8_t initial_level = 0x80);

    // Virtual time per sample from the next sample on: `ratio` / rate seconds.
    void set_ratio(double ratio);
    double ratio() const { return ratio_; }
    // The level changes at `time`; times never decrease.
    void level(machine::Nanoseconds time, std::uint8_t sample);
    // Completes every sample whose interval ends by `time`.
    void advance_to(machine::Nanoseconds time);

    unsigned rate() const { return rate_; }
    // Samples completed so far and not yet taken.
    std::vector<std::int16_t>& output() { return output_; }

  private:
    unsigned rate_;
    double ratio_ = 1;
    double step_; // ns of virtual time per sample
    double next_step_;
    double start_ = 0; // the interval being filled begins here
    double position_ = 0;
    double area_ = 0; // level x ns inside the interval so far
    int level_;       // centred: -128 to 127
    std::vector<std::int16_t> output_;
};

} // namespace host

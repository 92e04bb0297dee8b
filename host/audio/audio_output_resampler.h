#pragma once
#include "machine/clock.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace host {

// Turns the card's output level (a step function of virtual time) into signed 16-bit
// samples at a host rate. Each output sample is the mean level over its own interval,
// which is a zero-order hold with the steps falling between output samples weighted.
class LevelResampler {
  public:
    explicit LevelResampler(int rate);

    int rate() const { return rate_; }
    // Levels arrive in time order; one earlier than what has been rendered takes effect at
    // once.
    void level(machine::Nanoseconds time, std::uint8_t sample);
    // Appends the samples that end at or before virtual time t.
    void render_until(machine::Nanoseconds t, std::vector<std::int16_t>& out);
    // The index of the next sample render_until produces; sample k starts at k / rate.
    std::int64_t next_sample() const { return next_; }

  private:
    struct Change {
        machine::Nanoseconds time;
        std::uint8_t level;
    };
    machine::Nanoseconds sample_start(std::int64_t k) const;

    int rate_;
    std::int64_t next_ = 0;
    std::uint8_t current_ = 0x80;
    std::deque<Change> pending_;
};

} // namespace host

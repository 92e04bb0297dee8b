#pragma once
#include "machine/clock.h"

#include <cstdint>
#include <vector>

namespace host {

// Turns the sound card's output level, a step function of virtual time, into 16-bit signed
// samples at a fixed rate. Each output sample is the mean level over its own interval
// [n / rate, (n + 1) / rate), so the result does not depend on how the steps fall.
class AudioResampler {
  public:
    explicit AudioResampler(unsigned rate, std::uint8_t initial_level = 0x80);

    // The level changes at `time`; times never decrease.
    void level(machine::Nanoseconds time, std::uint8_t sample);
    // Completes every output sample whose interval ends by `time`; the level holds until then.
    void advance_to(machine::Nanoseconds time);

    unsigned rate() const { return rate_; }
    // Samples completed so far and not yet taken.
    std::vector<std::int16_t>& output() { return output_; }
    std::uint64_t samples_completed() const { return next_index_; }

    static constexpr std::int16_t to_pcm16(std::uint8_t level) {
        return static_cast<std::int16_t>((level - 128) * 256);
    }

  private:
    // Start of output interval n: floor(n * 1e9 / rate) ns.
    machine::Nanoseconds boundary(std::uint64_t n) const;
    // How many intervals have ended by `time`.
    std::uint64_t intervals_ended_by(machine::Nanoseconds time) const;
    void enter_interval(std::uint64_t n);

    unsigned rate_;
    std::int64_t level_; // the current level, centred: -128 to 127
    std::uint64_t next_index_ = 0;
    machine::Nanoseconds interval_start_ = 0;
    machine::Nanoseconds interval_end_ = 0;
    machine::Nanoseconds position_ = 0; // integrated up to here, inside the interval
    std::int64_t area_ = 0;             // level x ns inside the interval so far
    std::vector<std::int16_t> output_;
};

} // namespace host

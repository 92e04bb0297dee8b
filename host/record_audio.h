#pragma once
#include "machine/clock.h"

#include <cstdint>
#include <vector>

namespace host {

// The card's output level, which holds between changes, as 16-bit samples at a fixed rate:
// each sample is the mean level over its own stretch of time, so no change is lost or moved.
// Sample j covers [origin + j / rate, origin + (j + 1) / rate), boundaries in whole nanoseconds.
class RecordAudio {
  public:
    explicit RecordAudio(int rate) : rate_(rate) {}

    int rate() const { return rate_; }
    bool started() const { return started_; }
    // Samples begin at origin; until then only the level is kept.
    void start(machine::Nanoseconds origin);
    // The level becomes `level` (8-bit unsigned, 80h silence) at `time`.
    void set_level(machine::Nanoseconds time, std::uint8_t level);
    // Completes every sample that ends at or before `time`.
    void advance_to(machine::Nanoseconds time);
    // How many samples there are from the origin to `time`.
    std::uint64_t samples_until(machine::Nanoseconds time) const;

    // Takes the samples completed so far.
    std::vector<std::int16_t>& pending() { return out_; }

  private:
    machine::Nanoseconds boundary(std::uint64_t j) const;

    int rate_;
    bool started_ = false;
    int level_ = 0x80;
    machine::Nanoseconds origin_ = 0;
    machine::Nanoseconds position_ = 0; // integrated up to here
    std::uint64_t next_ = 0;            // the sample being integrated
    std::int64_t sum_ = 0;              // level - 80h, times nanoseconds, within that sample
    std::vector<std::int16_t> out_;
};

} // namespace host

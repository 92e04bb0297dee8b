#pragma once
#include "machine/clock.h"

#include <cstdint>
#include <span>

namespace machine {

class Machine;

// What the host watches. The machine calls these from inside the program's run.
class DisplayObserver {
  public:
    virtual ~DisplayObserver() = default;
    // The program's retrace wait saw bit 3 of 3DAh rise; n counts from 1.
    virtual void retrace_observed(const Machine&, std::uint64_t /*n*/) {}
    // The monitor starts a new frame (70.086 times a second, whatever the program does).
    virtual void frame_started(const Machine&, std::uint64_t /*frame*/) {}
};

// A diagnostic card on the POST port 80h: the program announces where it is.
class PostCodeObserver {
  public:
    virtual ~PostCodeObserver() = default;
    virtual void post_code(const Machine&, std::uint8_t code) = 0;
};

// The sound card's analogue output: the level changes at `time` to `sample`
// (8-bit unsigned, 80h silence) and holds until the next change. Calls come in time order,
// never before `time` and at most a few milliseconds of virtual time after it (the card
// pulls its bytes lazily); a block's last sample holds one sample period after its end,
// so that the next block follows without a gap, and then the level returns to 80h.
class AudioSink {
  public:
    virtual ~AudioSink() = default;
    virtual void output_level(Nanoseconds time, std::uint8_t sample) = 0;
};

} // namespace machine

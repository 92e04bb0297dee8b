#pragma once
#include "machine/clock.h"

#include <cstdint>

namespace host {

// A point in a run: an observed retrace, counted from 1, or a virtual time.
struct Moment {
    std::uint64_t at_retrace = 0; // 0 when `time` counts
    machine::Nanoseconds time = 0;

    bool is_retrace() const { return at_retrace != 0; }
    friend bool operator==(const Moment&, const Moment&) = default;
};

} // namespace host

#pragma once
#include "machine/clock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A point in a run: an observed retrace, counted from 1, or a virtual time.
struct Moment {
    std::uint64_t at_retrace = 0; // 0 when `time` counts
    machine::Nanoseconds time = 0;

    bool is_retrace() const { return at_retrace != 0; }
    friend bool operator==(const Moment&, const Moment&) = default;
};

// The one grammar of moments that every option shares: "r1200" (an observed retrace, from 1),
// "2.5s", "250ms", or minutes and seconds "1:35" / "1:35.5". Times are read as exact decimals,
// up to 1000000 s. Throws std::invalid_argument with the reason alone (the caller names the
// entry).
Moment parse_moment(std::string_view text);

// Moments separated by blanks or commas; `what` names an entry in the message ("screenshot
// moment"). Throws std::invalid_argument naming the bad entry.
std::vector<Moment> parse_moments(std::string_view text, std::string_view what);

// A time as minutes, seconds and tenths, "2:38.6" (negative times as 0:00.0); parse_moment
// reads it back.
std::string clock_text(machine::Nanoseconds t);

} // namespace host

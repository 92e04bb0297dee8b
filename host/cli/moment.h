#pragma once
#include "host/session/moment.h"

#include <string_view>
#include <vector>

namespace host {

// The one grammar of moments that every option shares: "r1200" (an observed retrace, from 1),
// "2.5s", "250ms", or minutes and seconds "1:35" / "1:35.5". Times are read as exact decimals,
// up to 1000000 s. Throws std::invalid_argument with the reason alone (the caller names the
// entry).
Moment parse_moment(std::string_view text);

// Moments separated by blanks or commas; `what` names an entry in the message ("screenshot
// moment"). Throws std::invalid_argument naming the bad entry.
std::vector<Moment> parse_moments(std::string_view text, std::string_view what);

} // namespace host

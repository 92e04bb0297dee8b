#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Text from outside (a settings file, an option, the environment) as a message may show it on
// one line: control bytes and NULs as \xNN, and at most `max_bytes` of it, cut with "...".
std::string printable(std::string_view text, std::size_t max_bytes = 200);

} // namespace host

#pragma once
// What the panel's picture and its text form share: a line formatted printf-style, and a
// DAC component widened from 6 bits to 8 as the monitor shows it.
#include <cstdint>
#include <cstdio>
#include <string>

namespace host::inspector {

std::string format(const char* fmt, auto... args) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

constexpr std::uint8_t expand(std::uint8_t c) {
    return static_cast<std::uint8_t>(c << 2 | c >> 4);
}

} // namespace host::inspector

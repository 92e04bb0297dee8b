#pragma once
// What the panel's picture and its text form share.
#include <cstdint>
#include <cstdio>
#include <string>

namespace host::inspector {

// 6-bit DAC components as 8-bit ones, as the VGA's converter shows them.
constexpr std::uint8_t expand(std::uint8_t c) {
    return static_cast<std::uint8_t>(c << 2 | c >> 4);
}

// One of the panel's lines, printf-style; longer ones are cut.
std::string format(const char* fmt, auto... args) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

} // namespace host::inspector

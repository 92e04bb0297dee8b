#pragma once
#include <cstdint>
#include <string_view>

namespace host {

// The Unicode character code page 437 shows for a byte, in UTF-8.
std::string_view cp437_to_utf8(std::uint8_t byte);

} // namespace host

#pragma once
#include <array>
#include <cstdint>

// A length-prefixed word of at most 7 code page 437 characters, zero-padded to 8 bytes.
using GreetingSlot = std::array<std::uint8_t, 8>;

extern const std::array<GreetingSlot, 10> greeting_words;

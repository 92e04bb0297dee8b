#pragma once
// The credits scene's floating letters: each travels on a circle of its own.
#include <array>
#include <cstdint>

struct FloatingLetter {
    std::uint16_t base_x;
    std::uint16_t base_y;
    std::uint8_t phase;    // angle at frame 0, 256 steps per turn
    std::int8_t speed;     // angle steps per frame
    std::int8_t amplitude; // radius of the circle, negative turns it half way
    char letter;
};

extern const std::array<FloatingLetter, 8> floating_letters;

struct LetterPosition {
    std::int16_t x;
    std::int16_t y;
};

// Where the letter stands at angle index a; y can be negative.
LetterPosition letter_position(const FloatingLetter& record, std::uint8_t a);

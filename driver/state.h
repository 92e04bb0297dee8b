#pragma once
// The state every unit of the demo shares. It exists once and lives for the whole run.
#include "machine/far_ptr.h"

#include <array>
#include <cstdint>

// A 320 x 200 picture of palette indices, pixel (x, y) at offset y * 320 + x.
using Page = FarPtr;
constexpr std::uint16_t kPageBytes = 64000;
constexpr std::uint16_t kAssetBytes = 65535;

extern Page page1;
extern Page page2;
extern FarPtr skull_picture;
extern FarPtr zupip_picture;
extern FarPtr music_buffer;

extern std::array<std::uint8_t, 768> target_palette;
extern std::array<std::int16_t, 256> cos_table;
extern std::array<std::int16_t, 256> sin_table;

extern std::uint32_t random_state;
// Written only by the keyboard handler; busy-waits re-read it on every pass.
extern volatile std::uint8_t enter_held;

// 0 to n - 1 from the one generator every scene draws from; 0 when n is 0.
// A loop that draws millions of numbers may keep the state in a local of its own and
// store it back after.
inline std::uint16_t random_from(std::uint32_t& state, std::uint16_t n) {
    state = state * 134775813u + 1u;
    return static_cast<std::uint16_t>((std::uint64_t{state} * n) >> 32);
}
inline std::uint16_t random_below(std::uint16_t n) {
    return random_from(random_state, n);
}
void make_trig_tables();

// Every unit's data is zero when the program starts, as in a freshly loaded image.
void clear_driver_data();

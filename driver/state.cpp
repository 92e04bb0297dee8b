#include "driver/state.h"

#include <cmath>

Page page1;
Page page2;
FarPtr skull_picture;
FarPtr zupip_picture;
FarPtr music_buffer;

std::array<std::uint8_t, 768> target_palette;
std::array<std::int16_t, 256> cos_table;
std::array<std::int16_t, 256> sin_table;

std::uint32_t random_state;
volatile std::uint8_t enter_held;

// In double: no entry comes within a hundredth of a rounding boundary, so long double gave the
// same tables (and in WebAssembly it is a 128-bit float done in software).
void make_trig_tables() {
    constexpr double pi = 3.141592653589793;
    for (int i = 0; i < 256; ++i) {
        double angle = i * pi / 128;
        cos_table[i] = static_cast<std::int16_t>(std::lround(128 * std::cos(angle)));
        sin_table[i] = static_cast<std::int16_t>(std::lround(128 * std::sin(angle)));
    }
}

void clear_driver_data() {
    page1 = page2 = skull_picture = zupip_picture = music_buffer = FarPtr{};
    target_palette.fill(0);
    cos_table.fill(0);
    sin_table.fill(0);
    random_state = 0;
    enter_held = 0;
}

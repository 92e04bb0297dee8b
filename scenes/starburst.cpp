#include "scenes/starburst.h"

#include "driver/state.h"
#include "graphics/fade.h"
#include "graphics/screen.h"
#include "scenes/scenes.h"

void draw_burst(std::int16_t cx, std::int16_t cy, std::uint16_t radius) {
    for (std::uint16_t r = 0; r <= radius; ++r) {
        // Ring 0 comes out as 268, a dark 12 in its low byte; ring 1 draws over it again.
        auto color = static_cast<std::uint8_t>(268 - (r * 255u) / radius);
        for (int a = 0; a < 256; ++a) {
            // Arithmetic shifts: negative products round toward minus infinity.
            auto dx = static_cast<std::int16_t>((r * cos_table[a]) >> 7);
            auto dy = static_cast<std::int16_t>((r * sin_table[(a + 128) & 255]) >> 7);
            // Not clipped: put_pixel drops what falls outside the page.
            put_pixel(screen, static_cast<std::int16_t>(cx + dx),
                      static_cast<std::int16_t>(cy + dy), color);
        }
    }
}

void starburst_scene() {
    clear_page(screen);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    }
    upload_palette();

    // Straight to the screen and without a retrace wait: the bursts appear as fast as they draw.
    for (int burst = 0; burst <= 1000; ++burst) {
        auto cx = static_cast<std::int16_t>(random_below(290) + 15);
        auto cy = static_cast<std::int16_t>(random_below(170) + 15);
        std::uint16_t radius = random_below(10) + 10;
        draw_burst(cx, cy, radius);
    }

    fade_out();
}

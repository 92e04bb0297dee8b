#include "driver/state.h"
#include "graphics/blit.h"
#include "graphics/fade.h"
#include "graphics/screen.h"
#include "graphics/smooth.h"
#include "graphics/text.h"
#include "scenes/scenes.h"

// Black to red in entries 0 to 127, red to yellow in 128 to 255.
static void make_fire_palette() {
    for (int i = 0; i <= 127; ++i) {
        target_palette[3 * i] = static_cast<std::uint8_t>(2 * i);
        target_palette[3 * i + 1] = 0;
        target_palette[3 * i + 2] = 0;
    }
    for (int i = 128; i <= 255; ++i) {
        target_palette[3 * i] = 255;
        target_palette[3 * i + 1] = static_cast<std::uint8_t>(2 * (i - 128));
        target_palette[3 * i + 2] = 0;
    }
}

// page2 rows 0 to 98 hold the finished title, rows 99 to 199 the fire; page1 is the frame.
void title_flame_scene() {
    palette.fill(0);
    upload_palette();
    clear_page(page2);
    clear_page(page1);
    make_fire_palette();

    draw_text(page2, 15, 5, "QUIMBO", 255, 6, 6);
    for (int pass = 0; pass < 7; ++pass) smooth_span(page2, 320, 32000, 0, -320);
    // Cut the faint fringe of the glow away so the letters keep a hard edge.
    for (std::int16_t x = 0; x <= 319; ++x) {
        for (std::int16_t y = 0; y <= 199; ++y) {
            if (get_pixel(page2, x, y) < 55) put_pixel(page2, x, y, 0);
        }
    }
    blit_rect(320, 99, page2, 0, 0, screen, 0, 50, 0, 0, 0);
    fade_in();

    for (int frame = 1; frame <= 500; ++frame) {
        for (int spark = 0; spark < 20; ++spark) {
            std::uint16_t r = random_below(315);
            for (std::uint16_t column = r; column <= r + 5; ++column) {
                for (std::int16_t row = 198; row >= 194; --row) {
                    put_pixel(page2, static_cast<std::int16_t>(column), row, 255);
                }
            }
        }
        // Rows 100 to 199 cool and climb one row; row 199 itself is never written.
        smooth_span(page2, 32000, 32000, 8, -320);
        blit_rect(320, 95, page2, 0, 100, page1, 0, 0, 1, 0, 1);
        blit_rect(320, 95, page2, 0, 100, page1, 0, 105, 1, 0, 0);
        blit_rect(320, 99, page2, 0, 0, page1, 0, 50, 0, 0, 0);
        wait_retrace();
        upload_palette();
        copy_page(page1, screen);
    }
    fade_out();
}

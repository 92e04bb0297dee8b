#include "driver/state.h"
#include "graphics/fade.h"
#include "graphics/palette_rotation.h"
#include "graphics/screen.h"
#include "graphics/smooth.h"
#include "machine/pc.h"
#include "scenes/scenes.h"

#include <algorithm>

// Symmetric: black at both ends, (127, 127, 63) in the middle, so the background 255 starts black.
static void make_mosaic_ramp() {
    for (int k = 0; k <= 127; ++k) {
        for (int e : {k, 255 - k}) {
            target_palette[3 * e] = static_cast<std::uint8_t>(k);
            target_palette[3 * e + 1] = static_cast<std::uint8_t>(k);
            target_palette[3 * e + 2] = static_cast<std::uint8_t>(k / 2);
        }
    }
}

void block_mosaic_scene() {
    auto blank = block_write(page1, kPageBytes);
    std::fill(blank.begin(), blank.end(), 255);
    palette.fill(0);
    upload_palette();
    make_mosaic_ramp();

    for (int block = 0; block < 1001; ++block) {
        auto x0 = static_cast<std::int16_t>(random_below(310));
        auto y0 = static_cast<std::int16_t>(random_below(190));
        auto c = static_cast<std::uint8_t>(random_below(256));
        for (std::int16_t x = x0; x <= x0 + 10; ++x) {
            for (std::int16_t y = y0; y <= y0 + 10; ++y) put_pixel(page1, x, y, c);
        }
    }
    for (int pass = 0; pass < 10; ++pass) smooth_span(page1, 0, 64000, 0, 0);

    copy_page(page1, screen);
    fade_in();

    // The colours flow; the step is computed before the wait and shown after it.
    for (int frame = 0; frame < 500; ++frame) {
        palette_rotation_step();
        wait_retrace();
        palette = target_palette;
        upload_palette();
    }

    // The picture runs down one row per frame while its top turns black.
    for (int frame = 0; frame < 80; ++frame) {
        smooth_span(page1, 320, 63360, 0, 320);
        for (std::int16_t x = 0; x <= 319; ++x) {
            put_pixel(page1, x, 0, 0);
            put_pixel(page1, x, 1, 0);
            put_pixel(page1, x, 199, 0);
        }
        wait_retrace();
        copy_page(page1, screen);
    }
}

#include "driver/state.h"
#include "graphics/palette_rotation.h"
#include "graphics/screen.h"
#include "graphics/smooth.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

static void upload_grey_ramp() {
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    }
    upload_palette();
}

// The tube's static: a noise picture that flickers by palette rotation while its twin in page2
// hisses on the card, then blurs away. page2 must not change while it plays.
static void static_sequence() {
    for (std::int16_t x = 0; x <= 319; ++x) {
        for (std::int16_t y = 0; y <= 199; ++y) {
            put_pixel(page1, x, y, static_cast<std::uint8_t>(random_below(255) + 1));
            put_pixel(page2, x, y, static_cast<std::uint8_t>(random_below(55) + 1));
        }
    }
    sound_play(page2, 64000, 30000);
    copy_page(page1, screen);

    // No retrace wait: the flicker runs as fast as the machine does.
    for (int pass = 0; pass < 2000; ++pass) {
        palette_rotation_step();
        palette = target_palette;
        upload_palette();
    }
    sound_stop();
    upload_grey_ramp();

    for (int frame = 0; frame < 200; ++frame) {
        smooth_span(page1, 320, 63680, 0, 0);
        for (std::int16_t x = 0; x <= 319; ++x) {
            put_pixel(page1, x, 0, 0);
            put_pixel(page1, x, 199, 0);
        }
        wait_retrace();
        copy_page(page1, screen);
    }
}

void power_on_scene() {
    upload_grey_ramp(); // the mode set has already cleared the screen
    put_pixel(screen, 160, 100, 255);
    for (int i = 0; i < 50; ++i) wait_retrace();
    for (std::int16_t k = 0; k <= 159; ++k) {
        wait_retrace();
        put_pixel(screen, static_cast<std::int16_t>(160 - k), 100, 255);
        put_pixel(screen, static_cast<std::int16_t>(160 + k), 100, 255);
    }
    static_sequence();
}

void power_off_scene() {
    clear_page(screen);
    upload_grey_ramp();
    static_sequence();
    for (std::int16_t x = 0; x <= 319; ++x) put_pixel(screen, x, 100, 255);
    for (std::int16_t k = 0; k <= 158; ++k) {
        wait_retrace();
        put_pixel(screen, static_cast<std::int16_t>(319 - k), 100, 0);
        put_pixel(screen, k, 100, 0);
    }
    put_pixel(screen, 159, 100, 0);
    for (int i = 0; i < 50; ++i) wait_retrace();
}

#include "scenes/rotating_picture.h"

#include "driver/state.h"
#include "graphics/rotozoom.h"
#include "graphics/screen.h"
#include "machine/pc.h"
#include "scenes/scenes.h"

#include <cstdlib>

void advance_zoom(std::int16_t& zoom, bool& growing) {
    int step = std::abs(zoom) / 100 + 1;
    zoom = static_cast<std::int16_t>(growing ? zoom + step : zoom - step);
    // Each step while shrinking is at most the zoom itself, so it lands on 0 exactly.
    if (zoom == 0) growing = true;
}

void rotating_picture_scene() {
    clear_page(screen);
    clear_page(page2);
    clear_page(page1);

    // The picture goes in the middle: 80 blank columns on its left, 82 on its right.
    for (std::int16_t y = 0; y <= 199; ++y) {
        for (std::int16_t x = 0; x < kPictureWidth; ++x) {
            std::uint8_t p = peek(
                skull_picture + static_cast<std::uint16_t>(kPicturePixels + y * kPictureWidth + x));
            put_pixel(page1, static_cast<std::int16_t>(x + 80), y, p);
        }
    }

    // Only its own 31 entries; the rest stay as the previous scene left them.
    for (std::uint16_t k = 0; k < kPicturePaletteBytes; ++k) palette[k] = peek(skull_picture + k);
    upload_palette();

    std::uint8_t angle = 0;
    std::int16_t zoom = kPictureStartZoom;
    bool growing = false;
    for (int frame = 0; frame <= 1200; ++frame) {
        advance_zoom(zoom, growing);
        ++angle;
        clear_page(page2);
        // Over a cleared page the blank columns beside the picture need not be gathered.
        rotozoom(page1, page2, angle, zoom, 80, 80 + kPictureWidth);
        wait_retrace();
        copy_page(page2, screen);
    }
}

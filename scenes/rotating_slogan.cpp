#include "driver/state.h"
#include "graphics/fade.h"
#include "graphics/rotozoom.h"
#include "graphics/screen.h"
#include "graphics/smooth.h"
#include "graphics/text.h"
#include "scenes/scenes.h"

#include <cstdlib>

void rotating_slogan_scene() {
    palette.fill(0);
    upload_palette();
    clear_page(page2);

    for (int i = 0; i < 256; ++i) {
        target_palette[3 * i] = static_cast<std::uint8_t>(i);
        target_palette[3 * i + 1] = 0;
        target_palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    }

    draw_text(page2, 15, 20, "MICRO$OFT", 255, 4, 5);
    draw_text(page2, 110, 80, "SUX", 255, 4, 5);
    for (int pass = 0; pass < 4; ++pass) smooth_span(page2, 320, 63360, 0, 0);
    // Written after the softening so that it stays sharp.
    draw_text(page2, 84, 150, "stop za invasion !", 200, 1, 1);

    clear_page(page1);
    rotozoom(page2, page1, 128, 128);
    copy_page(page1, screen);
    fade_in();

    // From the half turn back to upright, shrinking to half size at the middle and growing again.
    for (int i = 0; i <= 127; ++i) {
        clear_page(page1);
        rotozoom(page2, page1, static_cast<std::uint8_t>(127 - i),
                 static_cast<std::int16_t>(256 - 2 * std::abs(64 - i)));
        wait_retrace();
        copy_page(page1, screen);
    }

    for (int pause = 0; pause < 100; ++pause) wait_retrace();
    fade_out();
}

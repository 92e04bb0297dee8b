#include "scenes/greetings.h"

#include "driver/state.h"
#include "graphics/screen.h"
#include "graphics/smooth.h"
#include "graphics/text.h"
#include "scenes/scenes.h"

#include <string_view>

const std::array<GreetingSlot, 10> greeting_words = {{
    {6, 'T', 'H', 'A', 'N', 'K', 'Z', 0},
    {3, 'F', 'O', 'R', 0, 0, 0, 0},
    {7, 'W', 'A', 'T', 'C', 'H', '\'', 'n'},
    {3, '.', '.', '.', 0, 0, 0, 0},
    {7, 'G', 'R', 'E', 'E', 'T', 'Z', ':'},
    {5, 'Z', 'u', 'P', 'i', 'p', 0, 0},
    {6, 'M', 'o', 'r', 'v', 'i', 'c', 0},
    {4, 'T', 'e', 's', 'k', 0, 0, 0},
    {6, 'W', 'a', 'n', 'd', 'r', 'o', 0},
    {4, 'V', 0x82, 'z', 'o', 0, 0, 0}, // 82h is e acute in code page 437
}};

void greetings_scene() {
    // The screen is left alone: it shows the previous scene's last frame in orange until the
    // first word is copied over it.
    clear_page(page2);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(i);
        palette[3 * i + 1] = static_cast<std::uint8_t>(i / 2);
        palette[3 * i + 2] = 0;
    }
    upload_palette();

    // Alternately top left and lower down centred on column 200; the 7-letter words fall on the
    // top, where they fit.
    bool upper = true;
    for (const GreetingSlot& slot : greeting_words) {
        std::uint8_t length = slot[0];
        std::string_view word(reinterpret_cast<const char*>(slot.data() + 1), length);
        if (upper) {
            draw_text(page2, 10, 0, word, 255, 5, 5);
        } else {
            draw_text(page2, static_cast<std::int16_t>(200 - 20 * length), 130, word, 255, 5, 5);
        }
        upper = !upper;

        for (int pass = 0; pass < 5; ++pass) smooth_span(page2, 320, 63360, 0, 0);
        wait_retrace();
        copy_page(page2, screen);

        for (int hold = 0; hold < 70; ++hold) wait_retrace();

        // Dimmed and blurred, never cleared: the next word is written over the remains.
        for (int dim = 0; dim < 70; ++dim) {
            smooth_span(page2, 320, 63360, 4, 0);
            wait_retrace();
            copy_page(page2, screen);
        }
    }
}

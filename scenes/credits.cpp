/*
 * Shows a title card, then eight letters that circle into place, hold, and blur away. Every
 * picture is drawn on page2, smoothed there and only then copied to the screen, so no half-drawn
 * frame is shown. The letter table gives each start angle and speed, from which a position is
 * worked out afresh for every frame, with no state carried over.
 */
#include "scenes/credits.h"

#include "driver/state.h"
#include "graphics/fade.h"
#include "graphics/screen.h"
#include "graphics/smooth.h"
#include "graphics/text.h"
#include "scenes/scenes.h"

// They start in three short rows and end reading ZUPIP over SUX.
const std::array<FloatingLetter, 8> floating_letters{{
    {120, 60, 55, +1, -60, 'U'},
    {100, 0, 0, +1, 50, 'Z'},
    {89, 89, 60, +1, -30, 'S'},
    {110, 30, 170, -1, -34, 'U'},
    {198, 30, 95, +1, 40, 'P'},
    {110, 61, 80, -1, 66, 'P'},
    {155, 60, 81, +1, 66, 'I'},
    {170, 75, 60, +2, 45, 'X'},
}};

LetterPosition letter_position(const FloatingLetter& record, std::uint8_t a) {
    auto dx = static_cast<std::int16_t>(record.amplitude * cos_table[a]);
    auto dy = static_cast<std::int16_t>(record.amplitude * sin_table[a]);
    // An arithmetic shift: toward minus infinity, so -1680 gives -14.
    dx = static_cast<std::int16_t>(dx >> 7);
    dy = static_cast<std::int16_t>(dy >> 7);
    // The sum is taken as int, so a negative offset can carry a coordinate below zero and the
    // signed result keeps it.
    return {static_cast<std::int16_t>(record.base_x + dx),
            static_cast<std::int16_t>(record.base_y + dy)};
}

static void place_letter(const FloatingLetter& record, std::uint8_t a) {
    LetterPosition at = letter_position(record, a);
    char text[1] = {record.letter};
    // The view carries its length because the one-char array has no terminating zero.
    draw_text(page2, at.x, at.y, std::string_view(text, 1), 255, 5, 5);
}

// Colour number equals green level, so text drawn in 255 is brightest and blurred edges fall on
// darker greens.
static void make_green_ramp() {
    for (int i = 0; i < 256; ++i) {
        target_palette[3 * i] = 0;
        target_palette[3 * i + 1] = static_cast<std::uint8_t>(i);
        target_palette[3 * i + 2] = 0;
    }
}

void credits_scene() {
    palette.fill(0);
    clear_page(page2);
    make_green_ramp();
    upload_palette();
    clear_page(page2);

    draw_text(page2, 30, 30, "Ozkarel", 255, 1, 2);
    draw_text(page2, 90, 30, "\"Quimbo\"", 255, 2, 2);
    draw_text(page2, 220, 30, "Blimwax", 255, 1, 2);
    draw_text(page2, 25, 70, "presente...", 255, 3, 3);
    draw_text(page2, 70, 130, "ze globz demo avek...", 255, 1, 2);
    smooth_span(page2, 320, 63360, 0, 0);
    copy_page(page2, screen);
    fade_in();
    fade_out();

    clear_page(page2);
    // Bare phases match t = 0 below, so the motion starts from the picture just faded in.
    for (const FloatingLetter& record : floating_letters) place_letter(record, record.phase);
    smooth_span(page2, 320, 63360, 0, 0);
    copy_page(page2, screen);
    fade_in();

    for (std::uint8_t t = 0; t <= 127; ++t) {
        clear_page(page2);
        for (const FloatingLetter& record : floating_letters) {
            // The cast wraps the angle to one turn: X ends at 60 + 2 * 127 = 314, which becomes
            // 58.
            place_letter(record, static_cast<std::uint8_t>(record.phase + record.speed * t));
        }
        smooth_span(page2, 320, 63360, 0, 0);
        wait_retrace();
        copy_page(page2, screen);
    }

    for (int i = 0; i < 100; ++i) wait_retrace();
    // The last picture blurs while every result lands four pixels on: it drifts right and fades.
    for (int pass = 0; pass < 100; ++pass) {
        // Without a clear, each pass works on the previous result.
        smooth_span(page2, 320, 63360, 0, 4);
        wait_retrace();
        copy_page(page2, screen);
    }
}

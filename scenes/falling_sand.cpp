#include "scenes/falling_sand.h"

#include "driver/state.h"
#include "graphics/fade.h"
#include "graphics/rotozoom.h"
#include "graphics/screen.h"
#include "graphics/smooth.h"
#include "graphics/text.h"
#include "scenes/scenes.h"

#include <array>
#include <span>

namespace {

constexpr std::uint8_t kGrainColor = 255;
constexpr std::uint8_t kLogoColor = 254;

// What the grain rule works on, in locals for the length of a frame: page1, where grains
// lie still, page2, the frame shown, and the random state. Made from the shared state and
// stored back, so that the 3001 grains of a frame do not reload it at every pixel.
struct Sand {
    std::uint8_t* ground;
    std::uint8_t* frame;
    std::uint32_t seed;

    static Sand from_state() {
        return {block_write(page1, kPageBytes).data(), block_write(page2, kPageBytes).data(),
                random_state};
    }
    void store() const { random_state = seed; }
    bool free_at(int x, int y) const { return ground[y * 320 + x] == 0; }
    std::uint16_t random(std::uint16_t n) { return random_from(seed, n); }

    void come_to_rest(Grain& grain) {
        ground[grain.y * 320 + grain.x] = kGrainColor;
        grain.x = random(320);
        grain.y = 0;
    }

    // The rule for one grain: it runs 8.5 million times.
    [[gnu::always_inline]] void grain_rule(Grain& grain) {
        int x = grain.x;
        int y = grain.y;
        const int at = y * 320 + x;
        // Each frame shows the grain where it was before it moves.
        frame[at] = kGrainColor;

        if (y == 199) {
            come_to_rest(grain);
            return;
        }
        if (ground[at + 320] == 0) {
            // The drift looks at the row just entered: left on a 1, right on a 2, where it
            // is free and on the page. No branch waits on the draw: the step is picked, then
            // kept or dropped by a mask (near the pile a test would be a coin toss).
            static constexpr int kDrift[3] = {0, -1, 1};
            int drift = kDrift[random(3)];
            if (static_cast<unsigned>(x + drift) >= 320u) drift = 0;
            drift &= -static_cast<int>(ground[at + 320 + drift] == 0);
            grain = {static_cast<std::uint16_t>(x + drift), static_cast<std::uint16_t>(y + 1)};
            return;
        }
        // A slide is refused one time in a hundred; the number is drawn only when the way is
        // free.
        if (x < 319 && free_at(x + 1, y + 1) && random(100) != 0) {
            grain = {static_cast<std::uint16_t>(x + 1), static_cast<std::uint16_t>(y + 1)};
            return;
        }
        if (x > 0 && free_at(x - 1, y + 1) && random(100) != 0) {
            grain = {static_cast<std::uint16_t>(x - 1), static_cast<std::uint16_t>(y + 1)};
            return;
        }
        come_to_rest(grain);
    }
};

// Every grain's step of one frame, a procedure of its own: a compiler with no on-stack
// replacement (a browser's, for WebAssembly) runs the optimised loop only from a call on, and
// the scene's own loop is entered once.
[[gnu::noinline]] void let_the_grains_fall(std::span<Grain> grains) {
    Sand sand = Sand::from_state();
    for (Grain& grain : grains) sand.grain_rule(grain);
    sand.store();
}

} // namespace

void update_grain(Grain& grain) {
    Sand sand = Sand::from_state();
    sand.grain_rule(grain);
    sand.store();
}

void falling_sand_scene() {
    palette.fill(0);
    upload_palette();
    clear_page(page2);
    clear_page(page1);

    for (int i = 0; i < 255; ++i) {
        target_palette[3 * i] = static_cast<std::uint8_t>(i);
        target_palette[3 * i + 1] = 0;
        target_palette[3 * i + 2] = 0;
    }
    target_palette[765] = target_palette[766] = target_palette[767] = 255;

    draw_text(page1, 15, 50, "QUIMBO", kLogoColor, 6, 6);
    // Rows 50 to 129 blurred and lifted one row per pass.
    for (int pass = 0; pass < 10; ++pass) smooth_span(page1, 16000, 25600, 0, -320);
    // A sharp outline around the bright core.
    for (std::int16_t x = 0; x <= 319; ++x) {
        for (std::int16_t y = 0; y <= 199; ++y) {
            if (get_pixel(page1, x, y) < 110) put_pixel(page1, x, y, 0);
        }
    }

    std::array<Grain, 3001> grains;
    for (Grain& grain : grains) {
        grain.x = random_below(320);
        grain.y = random_below(56);
    }

    draw_text(page1, 80, 130, "== The GLOBZ Demo ==", kLogoColor, 1, 1);
    copy_page(page1, screen);
    fade_in();

    for (int frame = 0; frame <= 2850; ++frame) {
        copy_page(page1, page2);
        let_the_grains_fall(grains);
        wait_retrace();
        copy_page(page2, screen);
    }

    // k * k + 128 wraps past 32767 from k = 181 on: the speck turns a further half turn.
    for (int k = 0; k <= 200; ++k) {
        clear_page(page1);
        rotozoom(page2, page1, static_cast<std::uint8_t>(k),
                 static_cast<std::int16_t>(k * k + 128));
        wait_retrace();
        copy_page(page1, screen);
    }
}

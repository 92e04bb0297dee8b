#include "scenes/starburst.h"

#include "driver/state.h"
#include "graphics/fade.h"
#include "graphics/screen.h"
#include "scenes/scenes.h"

// Ring r's 256 rays as offsets from the centre, dy * 320 + dx, wrapping as pixel_offset does.
static std::array<std::array<std::uint16_t, 256>, kMaxBurstRadius + 1> ring_offsets;

void make_burst_rings() {
    for (int r = 0; r <= kMaxBurstRadius; ++r) {
        for (int a = 0; a < 256; ++a) {
            // Arithmetic shifts: negative products round toward minus infinity.
            auto dx = static_cast<std::int16_t>((r * cos_table[a]) >> 7);
            auto dy = static_cast<std::int16_t>((r * sin_table[(a + 128) & 255]) >> 7);
            ring_offsets[r][a] = pixel_offset(dx, dy);
        }
    }
}

void draw_burst(std::int16_t cx, std::int16_t cy, std::uint16_t radius) {
    std::uint8_t* vga = display_bytes(screen);
    const std::uint16_t centre = pixel_offset(cx, cy);
    // The pixels are single bytes into display memory, each charged as one; as many as fit
    // before the next device event are charged together.
    std::uint64_t free = 0, stored = 0;
    for (std::uint16_t r = 0; r <= radius; ++r) {
        // Ring 0 comes out as 268, a dark 12 in its low byte; ring 1 draws over it again.
        auto color = static_cast<std::uint8_t>(268 - (r * 255u) / radius);
        const auto& rays = ring_offsets[r];
        std::size_t i = 0;
        while (i < rays.size()) {
            // While the charge has room, a run of stores with no call among them: the browser
            // build instruments every loop with a call in it to be able to stop there.
            for (; i < rays.size() && free > 0; ++i) {
                auto offset = static_cast<std::uint16_t>(centre + rays[i]);
                // Not clipped: what falls outside the page is dropped, as put_pixel does.
                if (offset >= kPageBytes) continue;
                vga[offset] = color;
                ++stored;
                --free;
            }
            if (i == rays.size()) break;
            auto offset = static_cast<std::uint16_t>(centre + rays[i++]);
            if (offset >= kPageBytes) continue;
            display_bytes_written(stored);
            stored = 0;
            free = display_bytes_free();
            if (free == 0) {
                poke(screen + offset, color); // the long way, through the due event
                continue;
            }
            vga[offset] = color;
            ++stored;
            --free;
        }
    }
    display_bytes_written(stored);
}

void starburst_scene() {
    clear_page(screen);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    }
    upload_palette();

    make_burst_rings();
    // Straight to the screen and without a retrace wait: the bursts appear as fast as they draw.
    for (int burst = 0; burst <= 1000; ++burst) {
        auto cx = static_cast<std::int16_t>(random_below(290) + 15);
        auto cy = static_cast<std::int16_t>(random_below(170) + 15);
        std::uint16_t radius = random_below(10) + 10;
        draw_burst(cx, cy, radius);
    }

    fade_out();
}

/*
 * Draws strings by reading glyph bitmaps from the font the BIOS points to and enlarging each set
 * bit into a block of put_pixel calls. The font pointer is fetched once and kept in rom_font;
 * clear_text_data nulls it, so the next draw_text asks again.
 */
#include "graphics/text.h"

#include "graphics/screen.h"
#include "machine/pc.h"

FarPtr rom_font;

void draw_text(Page page, std::int16_t x, std::int16_t y, std::string_view text, std::uint8_t color,
               std::uint8_t scale_x, std::uint8_t scale_y) {
    if (rom_font.is_null()) rom_font = int10_font_address(2);
    if (text.size() > 255) text = text.substr(0, 255);
    for (std::uint16_t i = 1; i <= text.size(); ++i) {
        auto c = static_cast<std::uint8_t>(text[i - 1]);
        for (std::uint16_t j = 0; j <= 13; ++j) {
            // Each character takes fourteen bytes, one per row: row 3 of 'A' (65) is at offset
            // 913.
            std::uint8_t b = peek(rom_font + static_cast<std::uint16_t>(c * 14 + j));
            for (std::uint16_t k = 0; k <= 7; ++k) {
                if (!(b & (0x80 >> k))) continue;
                for (std::uint16_t l = 1; l <= scale_x; ++l) {
                    for (std::uint16_t m = 1; m <= scale_y; ++m) {
                        auto px = static_cast<std::uint16_t>(x + ((i - 1) * 8 + k) * scale_x + l);
                        auto py = static_cast<std::uint16_t>(y + j * scale_y + m);
                        put_pixel(page, static_cast<std::int16_t>(px),
                                  static_cast<std::int16_t>(py), color);
                    }
                }
            }
        }
    }
}

void clear_text_data() {
    rom_font = FarPtr{};
}

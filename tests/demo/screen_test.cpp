#include "graphics/screen.h"
#include "machine/machine.h"

#include <gtest/gtest.h>

namespace {

struct OnMachine : ::testing::Test {
    machine::Machine m;
    machine::MachineScope scope{m};
    Page page{0x2000, 0};
    std::uint8_t at(int offset) const {
        return *m.memory().at((page + static_cast<std::uint16_t>(offset)).linear());
    }
};

} // namespace

TEST_F(OnMachine, PutPixelFindsPixelsByTheirSixteenBitOffset) {
    struct Case {
        std::int16_t x, y;
        int offset; // -1: nothing written
    } cases[] = {
        {320, 0, 320}, // (0, 1)
        {-1, 5, 4 * 320 + 319},
        {319, 199, 63999},                             // the last byte
        {0, 200, -1},                                  // offset 64000
        {10, -1, -1},                                  // offset 65226
        {10, -9, 62666 - 320 * 0 + 0 - 62666 + 62666}, // wraps back into the page
    };
    cases[5].offset = static_cast<std::uint16_t>(-9 * 320 + 10);
    for (const Case& c : cases) {
        std::fill_n(m.memory().at(page.linear()), 65536, 0);
        put_pixel(page, c.x, c.y, 9);
        int written = 0;
        for (int i = 0; i < 65536; ++i) written += at(i) == 9;
        if (c.offset < 0) {
            EXPECT_EQ(written, 0) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(written, 1) << c.x << "," << c.y;
            EXPECT_EQ(at(c.offset), 9) << c.x << "," << c.y;
            EXPECT_EQ(get_pixel(page, c.x, c.y), 9);
        }
    }
}

TEST_F(OnMachine, ColourZeroReplacesWhatWasThere) {
    put_pixel(page, 5, 5, 200);
    put_pixel(page, 5, 5, 0);
    EXPECT_EQ(get_pixel(page, 5, 5), 0);
}

TEST_F(OnMachine, UploadSendsEachEntryDividedByFour) {
    palette.fill(0);
    palette[3 * 7] = 255;
    palette[3 * 7 + 1] = 128;
    palette[3 * 7 + 2] = 3;
    auto t0 = m.now();
    upload_palette();
    EXPECT_EQ(m.vga().dac()[21], 63);
    EXPECT_EQ(m.vga().dac()[22], 32);
    EXPECT_EQ(m.vga().dac()[23], 0);
    EXPECT_EQ(m.now() - t0, 1024 * 1000) << "256 index writes and 768 data writes";
}

TEST_F(OnMachine, CopyAndClearMoveWholePagesAndChargeTheScreen) {
    Page other{0x3000, 0};
    for (int i = 0; i < 64000; ++i)
        *m.memory().at(page.linear() + i) = static_cast<std::uint8_t>(i);
    copy_page(page, other);
    EXPECT_EQ(get_pixel(other, 319, 199), static_cast<std::uint8_t>(63999));
    auto t0 = m.now();
    copy_page(page, screen);
    EXPECT_EQ(m.now() - t0, 64000 * 40);
    clear_page(other);
    EXPECT_EQ(get_pixel(other, 319, 199), 0);
}

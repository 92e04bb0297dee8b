// What the monitor shows, pinned by checksum so that a faster render stays the same picture,
// and the indexed render agreeing with it.
#include "machine/machine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

namespace {

std::uint32_t crc(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// A machine whose display memory and DAC hold a fixed jumble.
struct Jumble {
    machine::Machine m;
    explicit Jumble(std::uint8_t mode) {
        m.bios().set_mode(mode);
        std::uint32_t x = 12345;
        auto next = [&] {
            return static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
        };
        std::uint8_t* graphics = m.memory().at(machine::Memory::kGraphicsBase);
        for (std::uint32_t i = 0; i < machine::Memory::kGraphicsSize; ++i) graphics[i] = next();
        std::uint8_t* text = m.memory().at(machine::Memory::kTextBase);
        for (std::uint32_t i = 0; i < machine::Memory::kTextSize; ++i) text[i] = next();
        machine::MachineScope scope(m);
        m.port_out(machine::Vga::kDacWriteIndex, 0);
        for (int i = 0; i < 768; ++i) m.port_out(machine::Vga::kDacData, next());
        m.vga().set_cursor(7, 33);
    }
};

struct Case {
    std::uint8_t mode;
    std::uint64_t frame; // text mode: 0 shows the cursor, 16 hides it
    std::uint32_t rgb_crc;
};

} // namespace

TEST(Render, PicturesStayTheSameAndTheIndexedRenderAgrees) {
    const Case cases[] = {{0x13, 0, 0x046dd18au}, {0x03, 0, 0xee0ee5e7u}, {0x03, 16, 0x97c619c9u}};
    for (const Case& c : cases) {
        Jumble j(c.mode);
        machine::Image rgb;
        j.m.vga().render(j.m.memory(), c.frame, rgb);
        EXPECT_EQ(crc(rgb.rgb), c.rgb_crc)
            << std::hex << "mode " << int(c.mode) << " frame " << c.frame << ": " << crc(rgb.rgb);
        machine::IndexedImage indexed;
        j.m.vga().render_indexed(j.m.memory(), c.frame, indexed);
        ASSERT_EQ(indexed.width, rgb.width);
        ASSERT_EQ(indexed.height, rgb.height);
        for (std::size_t i = 0; i < indexed.index.size(); ++i) {
            const std::uint8_t* colour = &indexed.colours[3 * indexed.index[i]];
            ASSERT_TRUE(std::equal(colour, colour + 3, &rgb.rgb[3 * i])) << "pixel " << i;
        }
    }
}

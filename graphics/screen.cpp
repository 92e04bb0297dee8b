#include "graphics/screen.h"

#include "machine/pc.h"

#include <cstring>

std::array<std::uint8_t, 768> palette;

void set_graphics_mode() {
    int10_set_mode(0x13);
}
void set_text_mode() {
    int10_set_mode(0x03);
}

void copy_page(Page src, Page dst) {
    auto from = block_read(src, kPageBytes);
    auto to = block_write(dst, kPageBytes);
    // Apart, the order of the moves makes no difference and one block copy does them all.
    if (to.data() + kPageBytes <= from.data() || from.data() + kPageBytes <= to.data()) {
        std::memcpy(to.data(), from.data(), kPageBytes);
        return;
    }
    // 16000 four-byte words, lowest address first.
    for (std::size_t i = 0; i < kPageBytes; i += 4) std::memcpy(&to[i], &from[i], 4);
}

void clear_page(Page page) {
    auto to = block_write(page, kPageBytes);
    // Nothing is read: the order of the stores makes no difference, one block fill does them.
    std::memset(to.data(), 0, kPageBytes);
}

void wait_retrace() {
    while (port_in(0x3DA) & 8) {}
    while (!(port_in(0x3DA) & 8)) {}
}

void upload_palette() {
    // Each entry's index and its three components, handed to the bus as one run.
    std::array<machine::PortWrite, 1024> writes;
    for (int e = 0; e < 256; ++e) {
        writes[4 * e] = {0x3C8, static_cast<std::uint8_t>(e)};
        writes[4 * e + 1] = {0x3C9, static_cast<std::uint8_t>(palette[3 * e] >> 2)};
        writes[4 * e + 2] = {0x3C9, static_cast<std::uint8_t>(palette[3 * e + 1] >> 2)};
        writes[4 * e + 3] = {0x3C9, static_cast<std::uint8_t>(palette[3 * e + 2] >> 2)};
    }
    port_out_run(writes);
}

void clear_graphics_data() {
    palette.fill(0);
}

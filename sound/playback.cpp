#include "machine/pc.h"
#include "sound/sound.h"

#include <array>

FarPtr play_buffer;
std::uint16_t play_length;
std::uint16_t play_rate;
std::uint16_t play_pos;

// Address, count and page register of the 8-bit DMA channels 0 to 3.
static constexpr std::array<std::uint16_t, 4> dma_address_ports{0x00, 0x02, 0x04, 0x06};
static constexpr std::array<std::uint16_t, 4> dma_count_ports{0x01, 0x03, 0x05, 0x07};
static constexpr std::array<std::uint16_t, 4> dma_page_ports{0x87, 0x83, 0x81, 0x82};

void start_dma_block(FarPtr address, std::uint16_t count, std::uint16_t rate) {
    port_out(reset_port, 1);
    port_out(reset_port, 0);

    std::uint16_t n = count - 1;
    if (rate == 0) run_time_error(200); // the division below, as the run-time reports it
    dsp_write(0x40);
    dsp_write(static_cast<std::uint8_t>(256 - 1000000 / std::uint32_t{rate}));

    std::uint32_t physical = address.linear();
    std::uint16_t low = static_cast<std::uint16_t>(physical);
    std::uint8_t page = static_cast<std::uint8_t>(physical >> 16);

    port_out(0x0A, dma_channel + 4);
    port_out(0x0C, 0);
    port_out(0x0B, dma_channel + 0x48);
    port_out(dma_address_ports[dma_channel], low_byte(low));
    port_out(dma_address_ports[dma_channel], high_byte(low));
    port_out(dma_count_ports[dma_channel], low_byte(n));
    port_out(dma_count_ports[dma_channel], high_byte(n));
    port_out(dma_page_ports[dma_channel], page);
    port_out(0x0A, dma_channel);

    dsp_write(0x14);
    dsp_write(low_byte(n));
    dsp_write(high_byte(n));
}

void sound_next_block() {
    FarPtr address = play_buffer + play_pos;
    std::uint16_t count = play_pos + block_size < play_length ? block_size : play_length - play_pos;
    // The 8237 cannot carry into the page register: a block that would run over a 64 KiB
    // boundary stops there, and the next one starts on the far side.
    std::uint32_t to_boundary = 0x10000 - (address.linear() & 0xFFFF);
    if (count > to_boundary) count = static_cast<std::uint16_t>(to_boundary);
    start_dma_block(address, count, play_rate);
    play_pos += count;
    if (play_pos >= play_length) play_pos = 0;
}

void sound_play(FarPtr buffer, std::uint16_t length, std::uint16_t rate) {
    if (!sound_ok) return;
    play_buffer = buffer;
    play_length = length;
    play_rate = rate;
    play_pos = 0;
    sound_next_block();
}

void sound_irq_handler() {
    port_out(0x20, 0x20);
    sound_next_block();
}

void clear_playback_data() {
    play_buffer = FarPtr{};
    play_length = play_rate = play_pos = 0;
}

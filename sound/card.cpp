#include "driver/dos.h"
#include "machine/pc.h"
#include "sound/sound.h"

#include <string>

std::uint8_t sound_ok;
std::uint16_t base_port;
std::uint8_t irq_line;
std::uint8_t dma_channel;
std::uint16_t reset_port;
std::uint16_t read_data_port;
std::uint16_t write_port;
std::uint16_t write_status_port;
std::uint16_t read_status_port;
FarPtr saved_vector;
std::uint8_t irq_mask_bit;
std::uint8_t saved_mask_bit;

// A character of a base-16 number: its code minus 48, or with `hex_letters` A to F in either
// case as 10 to 15 (a card at 2A0h is written A2A0).
static std::uint16_t digit_value(char c, bool hex_letters) {
    if (hex_letters && c >= 'A' && c <= 'F') return static_cast<std::uint16_t>(c - 'A' + 10);
    if (hex_letters && c >= 'a' && c <= 'f') return static_cast<std::uint16_t>(c - 'a' + 10);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) - 48);
}

// The characters up to the next blank, each taken as a digit of a base-16 number.
static std::uint16_t read_number(std::string_view value, std::size_t& i, bool hex_letters) {
    std::uint16_t number = 0;
    for (; i < value.size() && value[i] != ' '; ++i)
        number = static_cast<std::uint16_t>(number * 16 + digit_value(value[i], hex_letters));
    return number;
}

void sound_read_blaster(std::string_view value) {
    base_port = 0;
    irq_line = 0;
    dma_channel = 0;
    std::size_t i = 0;
    while (i < value.size()) {
        char letter = value[i++];
        if (letter == 'A') {
            base_port = read_number(value, i, true);
        } else if (letter == 'I') {
            irq_line = static_cast<std::uint8_t>(read_number(value, i, false));
        } else if (letter == 'D' && i < value.size()) {
            dma_channel = static_cast<std::uint8_t>(static_cast<std::uint8_t>(value[i]) - 48);
            i += 2; // the digit, and the character after it unread
        }
    }
}

void bios_wait(std::uint16_t microseconds) {
    int15_wait(microseconds);
}

void dsp_write(std::uint8_t value) {
    while (port_in(write_status_port) & 0x80) {}
    port_out(write_port, value);
}

void sound_init() {
    sound_ok = 0;
    base_port = 0;
    dma_channel = 0;
    irq_line = 0;

    std::string blaster = environment_value("BLASTER");
    if (blaster.empty()) return;
    sound_read_blaster(blaster);

    reset_port = base_port + 0x06;
    read_data_port = base_port + 0x0A;
    write_port = base_port + 0x0C;
    write_status_port = base_port + 0x0C;
    read_status_port = base_port + 0x0E;

    // Only a card with a base port, on a line of the first controller that nothing else owns
    // and on an 8-bit DMA channel, is probed: anything else would poke at the DMA controller
    // or take over the timer's or the keyboard's interrupt.
    if (base_port == 0 || irq_line < 2 || irq_line > 7 || dma_channel > 3) return;

    port_out(reset_port, 1);
    bios_wait(10000);
    port_out(reset_port, 0);
    bios_wait(10000);
    if (!(port_in(read_status_port) & 0x80)) return;
    if (port_in(read_data_port) != 0xAA) return;

    saved_vector = get_interrupt_vector(8 + irq_line);
    set_interrupt_vector(8 + irq_line, code_address(sound_irq_handler));
    irq_mask_bit = static_cast<std::uint8_t>(1 << irq_line);
    port_out(0x20, 0x20);
    std::uint8_t mask = port_in(0x21);
    saved_mask_bit = static_cast<std::uint8_t>(
        mask & irq_mask_bit); // the release leaves the line as it found it
    port_out(0x21, mask & ~irq_mask_bit);
    dsp_write(0xD1);
    sound_ok = 1;
}

void sound_stop() {
    if (sound_ok) dsp_write(0xD0);
}

void sound_done() {
    sound_stop();
    if (sound_ok) {
        set_interrupt_vector(8 + irq_line, saved_vector);
        port_out(0x21, (port_in(0x21) & ~irq_mask_bit) | saved_mask_bit);
    }
    port_out(0x20, 0x20);
}

void clear_sound_data() {
    sound_ok = 0;
    base_port = 0;
    irq_line = 0;
    dma_channel = 0;
    reset_port = read_data_port = write_port = write_status_port = read_status_port = 0;
    saved_vector = FarPtr{};
    irq_mask_bit = 0;
    saved_mask_bit = 0;
    clear_playback_data();
}

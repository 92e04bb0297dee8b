#include "machine/bios.h"

#include "machine/machine.h"

#include <algorithm>

namespace machine {

extern const std::array<std::uint8_t, 3584> font_8x14;

namespace {

constexpr FarPtr kKeyboardHandler{0xF000, 0xE987};
constexpr FarPtr kUnexpectedIrqHandler{0xF000, 0xFF23};
constexpr FarPtr kIretHandler{0xF000, 0xFF53};

// Take the byte, acknowledge, end the interrupt. Nothing in this system reads the BIOS key
// buffer, so the byte is dropped.
void keyboard_handler() {
    Machine& m = current_machine();
    m.port_in(Keyboard::kDataPort);
    std::uint8_t control = m.port_in(Keyboard::kControlPort);
    m.port_out(Keyboard::kControlPort, control | 0x80);
    m.port_out(Keyboard::kControlPort, control);
    m.port_out(Pic::kCommandPort, 0x20);
}

void unexpected_irq_handler() {
    current_machine().port_out(Pic::kCommandPort, 0x20);
}

void iret_handler() {}

} // namespace

void Bios::power_on() {
    Machine& m = machine_;
    m.place_routine(kKeyboardHandler, keyboard_handler);
    m.place_routine(kUnexpectedIrqHandler, unexpected_irq_handler);
    m.place_routine(kIretHandler, iret_handler);
    for (int n = 0; n < 256; ++n) m.dos().set_vector(static_cast<std::uint8_t>(n), kIretHandler);
    for (int n = 8; n < 16; ++n)
        m.dos().set_vector(static_cast<std::uint8_t>(n), kUnexpectedIrqHandler);
    m.dos().set_vector(9, kKeyboardHandler);
    std::copy(font_8x14.begin(), font_8x14.end(), m.memory().at(kFont8x14));
    m.vga().set_mode(Vga::Mode::Text80x25, m.memory());
}

void Bios::set_mode(std::uint8_t mode) {
    machine_.note_busy();
    ++mode_sets_;
    if (mode == 0x13)
        machine_.vga().set_mode(Vga::Mode::Graphics320x200, machine_.memory());
    else if (mode == 0x03)
        machine_.vga().set_mode(Vga::Mode::Text80x25, machine_.memory());
}

void Bios::wait(std::uint32_t microseconds) {
    machine_.note_busy();
    machine_.advance(static_cast<Nanoseconds>(microseconds) * kMicrosecond);
}

void Bios::teletype(std::uint8_t ch) {
    Vga& vga = machine_.vga();
    if (vga.mode() != Vga::Mode::Text80x25) return;
    std::uint8_t* text = machine_.memory().at(Memory::kTextBase);
    int row = vga.cursor_row(), col = vga.cursor_column();
    switch (ch) {
    case '\r':
        col = 0;
        break;
    case '\n':
        ++row;
        break;
    case 0x07:
        break;
    case 0x08:
        if (col > 0) --col;
        break;
    default:
        // The character goes into display memory like any single byte.
        machine_.poke({0xB800, static_cast<std::uint16_t>(2 * (row * Vga::kTextColumns + col))},
                      ch);
        if (++col == Vga::kTextColumns) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row == Vga::kTextRows) {
        // Up one row; the new bottom row is blank in grey on black.
        constexpr int kRowBytes = 2 * Vga::kTextColumns;
        std::copy(text + kRowBytes, text + kRowBytes * Vga::kTextRows, text);
        for (int i = 0; i < kRowBytes; i += 2) {
            text[kRowBytes * (Vga::kTextRows - 1) + i] = ' ';
            text[kRowBytes * (Vga::kTextRows - 1) + i + 1] = 0x07;
        }
        row = Vga::kTextRows - 1;
    }
    vga.set_cursor(row, col);
}

} // namespace machine

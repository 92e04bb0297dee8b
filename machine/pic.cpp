#include "machine/pic.h"

namespace machine {

std::optional<int> Pic::pending() const {
    std::uint8_t requests = irr_ & static_cast<std::uint8_t>(~imr_);
    for (int line = 0; line < 8; ++line) {
        std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
        if (isr_ & bit) return std::nullopt; // a line of equal or higher priority is in service
        if (requests & bit) return line;
    }
    return std::nullopt;
}

void Pic::acknowledge(int line) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
    irr_ &= static_cast<std::uint8_t>(~bit);
    isr_ |= bit;
}

void Pic::port_write(std::uint16_t port, std::uint8_t value) {
    if (port == kDataPort) {
        imr_ = value;
        return;
    }
    if (value == 0x20) { // non-specific EOI: the highest-priority line in service ends
        for (int line = 0; line < 8; ++line) {
            std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
            if (isr_ & bit) {
                isr_ &= static_cast<std::uint8_t>(~bit);
                break;
            }
        }
    } else if ((value & 0xF8) == 0x60) { // specific EOI
        isr_ &= static_cast<std::uint8_t>(~(1u << (value & 7)));
    } else if (value == 0x0A || value == 0x0B) { // OCW3: choose IRR or ISR for reads of 20h
        read_isr_ = value == 0x0B;
    }
}

std::uint8_t Pic::port_read(std::uint16_t port) {
    if (port == kDataPort) return imr_;
    return read_isr_ ? isr_ : irr_;
}

} // namespace machine

#pragma once
#include "machine/port_device.h"

#include <cstdint>
#include <optional>

namespace machine {

// The master 8259: edge-triggered requests, fixed priority (line 0 highest),
// non-specific EOI, the mask register at 21h.
class Pic : public PortDevice {
  public:
    static constexpr std::uint16_t kCommandPort = 0x20;
    static constexpr std::uint16_t kDataPort = 0x21;
    static constexpr std::uint8_t kVectorBase = 0x08;

    void raise(int line) { irr_ |= static_cast<std::uint8_t>(1u << line); }
    // The line the CPU would be interrupted for now, if any.
    std::optional<int> pending() const;
    // The CPU takes the interrupt: the request moves into service.
    void acknowledge(int line);

    std::uint8_t port_read(std::uint16_t port) override;
    void port_write(std::uint16_t port, std::uint8_t value) override;
    void write(std::uint16_t port, std::uint8_t value) { port_write(port, value); }

    std::uint8_t irr() const { return irr_; }
    std::uint8_t isr() const { return isr_; }
    std::uint8_t imr() const { return imr_; }
    // A request the CPU would take if its interrupt flag were set (ISR aside).
    bool requested() const { return (irr_ & ~imr_) != 0; }

  private:
    std::uint8_t irr_ = 0;
    std::uint8_t isr_ = 0;
    std::uint8_t imr_ = 0xB8; // as the BIOS leaves it: timer, keyboard, cascade and floppy open
    bool read_isr_ = false;
};

} // namespace machine

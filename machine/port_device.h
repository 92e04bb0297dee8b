#pragma once
#include "machine/clock.h"

#include <cstdint>
#include <optional>

namespace machine {

// A device on the ISA bus, reached through I/O ports.
//
// A busy-wait on a port reads it again and again until the answer changes. A device whose
// answers only change with time or with one of its events says so, and the machine then lets
// the clock run so that the next read falls on that moment (or on the next event), without
// the reads in between: the program sees the change as a CPU spinning in step with it would,
// and interrupts and events still come at their own times.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual std::uint8_t port_read(std::uint16_t port) = 0;
    virtual void port_write(std::uint16_t port, std::uint8_t value) = 0;

    // Reading this port is waiting for a person (the keyboard), not for the machine.
    virtual bool waits_for_input(std::uint16_t /*port*/) const { return false; }
    // Asked after each read by the program's main flow: when the answer just given repeats
    // the one before and nothing but time or this device's events can change it, the first
    // moment it could change by time alone (kNever: only an event can change it).
    virtual std::optional<Nanoseconds> unchanged_until(std::uint16_t /*port*/,
                                                       Nanoseconds /*now*/) const {
        return std::nullopt;
    }
};

} // namespace machine

#pragma once
#include "machine/port_device.h"

#include <array>
#include <cstdint>

namespace machine {

// The I/O address space: each port leads to the device attached to it, or to nothing (the
// machine then reads FFh and loses writes, as on an open ISA bus).
class PortBus {
  public:
    PortBus() { map_.fill(0); }

    // A later device takes over ports an earlier one had.
    void attach(std::uint16_t first, std::uint16_t last, PortDevice& device);

    PortDevice* device(std::uint16_t port) const {
        std::uint8_t d = map_[port];
        return d ? devices_[d - 1] : nullptr;
    }

  private:
    // Held in place rather than behind pointers: every port access looks here.
    std::array<std::uint8_t, 0x10000> map_; // device index + 1 per port, 0 for none
    std::array<PortDevice*, 255> devices_{};
    std::size_t device_count_ = 0;
};

} // namespace machine

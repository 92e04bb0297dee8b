#pragma once
#include <cstdint>

namespace machine {

// A device on the ISA bus, reached through I/O ports.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual std::uint8_t port_read(std::uint16_t port) = 0;
    virtual void port_write(std::uint16_t port, std::uint8_t value) = 0;
};

} // namespace machine

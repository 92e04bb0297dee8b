#include "machine/bus.h"

#include <stdexcept>

namespace machine {

void PortBus::attach(std::uint16_t first, std::uint16_t last, PortDevice& device) {
    if (device_count_ == devices_.size()) throw std::length_error("too many devices on the bus");
    devices_[device_count_++] = &device;
    auto index = static_cast<std::uint8_t>(device_count_);
    for (std::uint32_t p = first; p <= last; ++p) map_[p] = index;
}

} // namespace machine

#include "machine/bus.h"

#include <stdexcept>

namespace machine {

void PortBus::attach(std::uint16_t first, std::uint16_t last, PortDevice& device) {
    if (devices_.size() == 255) throw std::length_error("too many devices on the bus");
    devices_.push_back(&device);
    auto index = static_cast<std::uint8_t>(devices_.size());
    for (std::uint32_t p = first; p <= last; ++p) map_[p] = index;
}

} // namespace machine

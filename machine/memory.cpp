/*
 * Allocates the zero-filled address space and hands out range-checked views of it.
 */
#include "machine/memory.h"

#include <stdexcept>

namespace machine {

Memory::Memory() : bytes_(std::make_unique<Bytes>()) {
    bytes_->fill(Cell{0});
}

std::span<std::uint8_t> Memory::span(std::uint32_t linear, std::size_t n) {
    // The first test keeps the unsigned kSize - linear from wrapping; testing linear + n could
    // overflow instead.
    if (linear > kSize || n > kSize - linear) throw std::out_of_range("block beyond memory");
    return {at(linear), n};
}

std::span<const std::uint8_t> Memory::span(std::uint32_t linear, std::size_t n) const {
    if (linear > kSize || n > kSize - linear) throw std::out_of_range("block beyond memory");
    return {at(linear), n};
}

} // namespace machine

#pragma once
#include "machine/far_ptr.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace machine {

// One byte of the address space as the CPU's single-byte accesses see it. A type of its own,
// not a character type, so that the compiler knows a poke cannot change the program's other
// variables (the generator's state, the page pointers) and need not reload them after each
// one. Bulk access goes through std::uint8_t pointers, which may look at any object.
enum class Cell : std::uint8_t {};

// The real-mode address space: 1 MiB plus the 64 KiB that FFFF:FFFF reaches above it.
class Memory {
  public:
    static constexpr std::uint32_t kSize = 0x110000;
    static constexpr std::uint32_t kGraphicsBase = 0xA0000; // A000:0000
    static constexpr std::uint32_t kGraphicsSize = 0x10000;
    static constexpr std::uint32_t kTextBase = 0xB8000; // B800:0000
    static constexpr std::uint32_t kTextSize = 0x8000;

    Memory();

    std::uint8_t* at(std::uint32_t linear) {
        return reinterpret_cast<std::uint8_t*>(bytes_->data() + linear);
    }
    const std::uint8_t* at(std::uint32_t linear) const {
        return reinterpret_cast<const std::uint8_t*>(bytes_->data() + linear);
    }
    Cell* cells() { return bytes_->data(); }
    std::uint8_t* at(FarPtr p) { return at(p.linear()); }
    const std::uint8_t* at(FarPtr p) const { return at(p.linear()); }

    // A contiguous host view; the block must not run past the end of the address space.
    std::span<std::uint8_t> span(std::uint32_t linear, std::size_t n);
    std::span<const std::uint8_t> span(std::uint32_t linear, std::size_t n) const;

    static constexpr bool is_display(std::uint32_t linear) {
        return linear >= kGraphicsBase && linear < kTextBase + kTextSize;
    }

    std::span<const std::uint8_t> graphics() const { return span(kGraphicsBase, kGraphicsSize); }
    std::span<const std::uint8_t> text() const { return span(kTextBase, kTextSize); }

  private:
    struct alignas(64) Bytes : std::array<Cell, kSize> {};
    std::unique_ptr<Bytes> bytes_;
};

} // namespace machine

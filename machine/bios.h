#pragma once
#include "machine/far_ptr.h"

#include <cstdint>

namespace machine {

class Machine;

// The ROM BIOS: the video services of INT 10h (the mode set, the address of the 8 x 14 font
// in ROM), the wait of INT 15h, the teletype that scrolls the text screen (DOS's console
// output goes through it), and the handlers the interrupt vectors hold until the program
// hooks them: the keyboard handler, which takes and drops each byte, an end of interrupt for
// any other hardware line, and a bare return for the rest.
class Bios {
  public:
    static constexpr FarPtr kFont8x14{0xC000, 0x1000};

    explicit Bios(Machine& machine) : machine_(machine) {}
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // The power-on self test's part: font in ROM, vectors, text mode.
    void power_on();

    void set_mode(std::uint8_t mode);
    std::uint64_t mode_sets() const { return mode_sets_; }
    void wait(std::uint32_t microseconds);
    void teletype(std::uint8_t ch);

  private:
    Machine& machine_;
    std::uint64_t mode_sets_ = 0;
};

} // namespace machine

#pragma once
#include "machine/port_device.h"

#include <cstdint>
#include <functional>

namespace machine {

// The POST diagnostic port 80h: a card that shows the last byte written to it. Reads find
// nothing there.
class PostPort : public PortDevice {
  public:
    static constexpr std::uint16_t kPort = 0x80;

    explicit PostPort(std::function<void(std::uint8_t)> on_code) : on_code_(std::move(on_code)) {}

    std::uint8_t port_read(std::uint16_t) override { return 0xFF; }
    void port_write(std::uint16_t, std::uint8_t value) override {
        code_ = value;
        on_code_(value);
    }
    std::uint8_t code() const { return code_; }

  private:
    std::function<void(std::uint8_t)> on_code_;
    std::uint8_t code_ = 0;
};

} // namespace machine

#pragma once
#include "machine/clock.h"
#include "machine/port_device.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <span>

namespace machine {

// The keyboard controller: port 60h keeps the latest scan code until the next arrives,
// port 61h is system control port B. Each byte from the keyboard raises IRQ 1; a byte
// waits in the keyboard while the previous one has not been read. Polling 60h is waiting
// for a person; while nothing is on its way from the keyboard, a poll that reads the same
// byte as the read before can only see another one after an event.
class Keyboard : public PortDevice {
  public:
    static constexpr std::uint16_t kDataPort = 0x60;
    static constexpr std::uint16_t kControlPort = 0x61;
    static constexpr int kIrq = 1;
    // The keyboard's serial link sends a byte in about a millisecond.
    static constexpr Nanoseconds kByteGap = kMillisecond;

    Keyboard(Scheduler& scheduler, std::function<Nanoseconds()> now,
             std::function<void()> raise_irq);

    // Bytes of one key event (make or break code, with its E0h prefix where the key has one).
    void send(std::span<const std::uint8_t> bytes);

    std::uint8_t port_read(std::uint16_t port) override;
    void port_write(std::uint16_t port, std::uint8_t value) override;
    bool waits_for_input(std::uint16_t port) const override { return port == kDataPort; }
    std::optional<Nanoseconds> unchanged_until(std::uint16_t port, Nanoseconds) const override;

    std::uint8_t latest() const { return data_; }
    bool idle() const { return queue_.empty(); }

  private:
    void deliver();

    Scheduler& scheduler_;
    std::function<Nanoseconds()> now_;
    std::function<void()> raise_irq_;
    std::deque<std::uint8_t> queue_;
    bool delivery_scheduled_ = false;
    bool output_full_ = false;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
    std::uint8_t last_read_ = 0; // what the last read of 60h gave, by anyone
    bool read_repeated_ = false;
};

} // namespace machine

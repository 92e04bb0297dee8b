/*
 * Passes queued scan codes to the data port one at a time, raising an interrupt for each and
 * holding the next back until the last was read or acknowledged.
 */
#include "machine/keyboard.h"

namespace machine {

Keyboard::Keyboard(Scheduler& scheduler, std::function<Nanoseconds()> now,
                   std::function<void()> raise_irq)
    : scheduler_(scheduler), now_(std::move(now)), raise_irq_(std::move(raise_irq)) {}

void Keyboard::send(std::span<const std::uint8_t> bytes) {
    queue_.insert(queue_.end(), bytes.begin(), bytes.end());
    // At most one delivery is pending, so bytes sent during a gap wait for it and keep their
    // spacing.
    if (!delivery_scheduled_) {
        delivery_scheduled_ = true;
        scheduler_.at(now_(), [this] { deliver(); });
    }
}

void Keyboard::deliver() {
    delivery_scheduled_ = false;
    if (queue_.empty()) return;
    if (!output_full_) {
        data_ = queue_.front();
        queue_.pop_front();
        output_full_ = true;
        raise_irq_();
    }
    // Also reached when the last byte is still unread; delivery is then tried again after each
    // gap.
    if (!queue_.empty()) {
        delivery_scheduled_ = true;
        scheduler_.at(now_() + kByteGap, [this] { deliver(); });
    }
}

std::uint8_t Keyboard::port_read(std::uint16_t port) {
    if (port == kDataPort) {
        output_full_ = false;
        // The byte stays in place after a read, so equal values in a row mark a poll.
        read_repeated_ = data_ == last_read_;
        last_read_ = data_;
        return data_;
    }
    return control_;
}

std::optional<Nanoseconds> Keyboard::unchanged_until(std::uint16_t port, Nanoseconds) const {
    if (port == kDataPort && read_repeated_ && queue_.empty()) return kNever;
    return std::nullopt;
}

void Keyboard::port_write(std::uint16_t port, std::uint8_t value) {
    if (port != kControlPort) return;
    // Only bit 7 going from 0 to 1 acknowledges; holding it high does not.
    if ((value & 0x80) && !(control_ & 0x80)) output_full_ = false; // acknowledge
    control_ = value;
}

} // namespace machine

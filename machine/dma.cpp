#include "machine/dma.h"

#include <algorithm>

namespace machine {

namespace {

int channel_of_page_port(std::uint16_t port) {
    auto it = std::find(Dma8237::kPagePorts.begin(), Dma8237::kPagePorts.end(), port);
    return it == Dma8237::kPagePorts.end() ? -1
                                           : static_cast<int>(it - Dma8237::kPagePorts.begin());
}

std::uint16_t with_byte(std::uint16_t word, bool high, std::uint8_t value) {
    return high ? static_cast<std::uint16_t>((word & 0x00FF) | value << 8)
                : static_cast<std::uint16_t>((word & 0xFF00) | value);
}

} // namespace

std::uint8_t Dma8237::port_read(std::uint16_t port) {
    if (observer_) observer_->dma_before_access();
    return read_register(port);
}

void Dma8237::port_write(std::uint16_t port, std::uint8_t value) {
    if (observer_) observer_->dma_before_access();
    write_register(port, value);
    if (observer_) observer_->dma_after_write();
}

std::uint8_t Dma8237::read_register(std::uint16_t port) {
    if (int n = channel_of_page_port(port); n >= 0) return channels_[n].page;
    if (port < 0x08) {
        const Channel& c = channels_[port >> 1];
        std::uint16_t word = (port & 1) ? c.count : c.address;
        return static_cast<std::uint8_t>(next_is_high() ? word >> 8 : word);
    }
    if (port == kStatusCommand) {
        std::uint8_t status = status_;
        status_ &= 0xF0; // reading clears the terminal count bits
        return status;
    }
    return 0xFF;
}

void Dma8237::write_register(std::uint16_t port, std::uint8_t value) {
    if (int n = channel_of_page_port(port); n >= 0) {
        channels_[n].page = value;
        return;
    }
    if (port < 0x08) {
        Channel& c = channels_[port >> 1];
        bool high = next_is_high();
        if (port & 1)
            c.base_count = c.count = with_byte(c.base_count, high, value);
        else
            c.base_address = c.address = with_byte(c.base_address, high, value);
        return;
    }
    switch (port) {
    case kStatusCommand:
        command_ = value;
        break;
    case kSingleMask:
        channels_[value & 3].masked = (value & 4) != 0;
        break;
    case kMode:
        channels_[value & 3].mode = value;
        break;
    case kClearFlipFlop:
        flip_flop_ = false;
        break;
    case kMasterClear:
        command_ = 0;
        status_ = 0;
        flip_flop_ = false;
        for (Channel& c : channels_) c.masked = true;
        break;
    case kClearMasks:
        for (Channel& c : channels_) c.masked = false;
        break;
    case kAllMasks:
        for (int n = 0; n < kChannels; ++n) channels_[n].masked = (value >> n) & 1;
        break;
    default: // 09h, the software request register: nothing here is started that way
        break;
    }
}

std::optional<std::uint8_t> Dma8237::transfer_to_device(int n) {
    if (!serving(n)) return std::nullopt;
    Channel& c = channels_[n];
    std::uint32_t physical = physical_address(n);
    std::uint8_t value = 0xFF; // a verify or write transfer puts nothing from memory on the bus
    if ((c.mode & 0x0C) == 0x08 && physical < Memory::kSize) value = *memory_.at(physical);
    // The address counter is 16 bits wide: it wraps inside its page, never carrying into it.
    c.address = static_cast<std::uint16_t>(c.mode & kDecrement ? c.address - 1 : c.address + 1);
    if (c.count-- == 0) {
        status_ |= static_cast<std::uint8_t>(1u << n);
        if (c.mode & kAutoInit) {
            c.address = c.base_address;
            c.count = c.base_count;
        } else {
            c.masked = true;
        }
    }
    return value;
}

std::size_t Dma8237::transfer_run_to_device(int n, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size() && serving(n)) {
        Channel& c = channels_[n];
        // Up to the terminal count, where the channel reloads or stops.
        std::size_t run = std::min<std::size_t>(out.size() - done, std::size_t{c.count} + 1);
        const bool from_memory = (c.mode & 0x0C) == 0x08;
        const std::uint32_t page = std::uint32_t{c.page} << 16;
        const auto step = static_cast<std::uint16_t>(c.mode & kDecrement ? 0xFFFF : 1);
        std::uint16_t address = c.address;
        for (std::size_t i = 0; i < run; ++i) {
            std::uint32_t physical = page | address;
            out[done + i] = from_memory && physical < Memory::kSize ? *memory_.at(physical) : 0xFF;
            address = static_cast<std::uint16_t>(address + step);
        }
        c.address = address;
        done += run;
        if (run == std::size_t{c.count} + 1) {
            status_ |= static_cast<std::uint8_t>(1u << n);
            if (c.mode & kAutoInit) {
                c.address = c.base_address;
                c.count = c.base_count;
            } else {
                c.count = 0xFFFF;
                c.masked = true;
            }
        } else {
            c.count = static_cast<std::uint16_t>(c.count - run);
        }
    }
    return done;
}

} // namespace machine

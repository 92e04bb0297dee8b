#pragma once
#include "machine/memory.h"
#include "machine/port_device.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace machine {

// Told about every register access of the DMA controller, so that a device which pulls
// its bytes lazily can catch up first and see the registers as they were at that moment.
class DmaObserver {
  public:
    virtual ~DmaObserver() = default;
    virtual void dma_before_access() = 0;
    virtual void dma_after_write() = 0;
};

// The first 8237 of the AT: the four 8-bit channels, their page registers, and the
// single-byte transfers a device asks for. Channel 0 to 3 address and count registers are
// at 00h to 07h, the page registers at 87h, 83h, 81h and 82h.
class Dma8237 : public PortDevice {
  public:
    static constexpr int kChannels = 4;
    static constexpr std::array<std::uint16_t, kChannels> kPagePorts{0x87, 0x83, 0x81, 0x82};
    static constexpr std::uint16_t kStatusCommand = 0x08;
    static constexpr std::uint16_t kRequest = 0x09;
    static constexpr std::uint16_t kSingleMask = 0x0A;
    static constexpr std::uint16_t kMode = 0x0B;
    static constexpr std::uint16_t kClearFlipFlop = 0x0C;
    static constexpr std::uint16_t kMasterClear = 0x0D;
    static constexpr std::uint16_t kClearMasks = 0x0E;
    static constexpr std::uint16_t kAllMasks = 0x0F;

    struct Channel {
        std::uint16_t base_address = 0;
        std::uint16_t address = 0;
        std::uint16_t base_count = 0;
        std::uint16_t count = 0; // bytes left - 1; wraps to FFFFh at terminal count
        std::uint8_t page = 0;
        std::uint8_t mode = 0;
        bool masked = true;
    };

    explicit Dma8237(Memory& memory) : memory_(memory) {}

    std::uint8_t port_read(std::uint16_t port) override;
    void port_write(std::uint16_t port, std::uint8_t value) override;

    // A device's request on `channel`: one byte of a read transfer (memory to the device).
    // Nothing when the channel is masked or the controller is disabled; the device waits.
    std::optional<std::uint8_t> transfer_to_device(int channel);
    // Up to out.size() such bytes at once, as that many single requests give them; fewer
    // (the count returned) where the channel stops answering.
    std::size_t transfer_run_to_device(int channel, std::span<std::uint8_t> out);
    bool serving(int channel) const {
        return !channels_[channel].masked && !(command_ & kControllerDisabled);
    }

    const Channel& channel(int n) const { return channels_[n]; }
    std::uint32_t physical_address(int n) const {
        return std::uint32_t{channels_[n].page} << 16 | channels_[n].address;
    }
    // Terminal count bits 0 to 3, without clearing them as a read of 08h does.
    std::uint8_t terminal_counts() const { return status_ & 0x0F; }

    void set_observer(DmaObserver* observer) { observer_ = observer; }

  private:
    static constexpr std::uint8_t kControllerDisabled = 0x04;
    static constexpr std::uint8_t kAutoInit = 0x10;
    static constexpr std::uint8_t kDecrement = 0x20;

    std::uint8_t read_register(std::uint16_t port);
    void write_register(std::uint16_t port, std::uint8_t value);
    // The byte pointer flip-flop picks the low or high half of a 16-bit register.
    bool next_is_high() {
        bool high = flip_flop_;
        flip_flop_ = !flip_flop_;
        return high;
    }

    Memory& memory_;
    std::array<Channel, kChannels> channels_{};
    std::uint8_t command_ = 0;
    std::uint8_t status_ = 0;
    bool flip_flop_ = false;
    DmaObserver* observer_ = nullptr;
};

} // namespace machine

#pragma once
#include "machine/clock.h"
#include "machine/dma.h"
#include "machine/observers.h"
#include "machine/port_device.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>

namespace machine {

// The digital sound processor of a Sound Blaster compatible card, on base + 0 to base + Fh:
// reset (base + 6), read data (base + Ah), write command and write status (base + Ch), read
// status (base + Eh, which also acknowledges the interrupt). Commands 40h (time constant),
// 14h (8-bit single-cycle DMA output), D0h/D4h (halt/continue DMA), D1h/D3h (speaker on/off,
// which do not gate the output, as on later cards).
//
// Sample i of a transfer is pulled through the DMA channel and played at start + i * period,
// period = (256 - time constant) us; the interrupt comes when the last sample's period ends.
// The bytes are pulled lazily, at most a few milliseconds of virtual time late, and always
// before any DMA register access, so the DMA controller reads as it would at that moment.
// A program that wrote into a buffer while it plays could have its new bytes heard a few
// milliseconds early; programs of the time leave a playing buffer alone.
class SoundBlasterDsp : public PortDevice, private DmaObserver {
  public:
    static constexpr std::uint16_t kResetPort = 0x06;
    static constexpr std::uint16_t kReadDataPort = 0x0A;
    static constexpr std::uint16_t kWritePort = 0x0C;
    static constexpr std::uint16_t kReadStatusPort = 0x0E;
    static constexpr std::uint8_t kReadyAnswer = 0xAA;
    static constexpr std::uint8_t kSilence = 0x80;
    // How far the lazy pull may lag behind virtual time.
    static constexpr Nanoseconds kCatchUpSpan = 4 * kMillisecond;

    SoundBlasterDsp(std::uint16_t base_port, int irq_line, int dma_channel, Scheduler& scheduler,
                    std::function<Nanoseconds()> now, Dma8237& dma,
                    std::function<void()> raise_irq);
    SoundBlasterDsp(const SoundBlasterDsp&) = delete;
    SoundBlasterDsp& operator=(const SoundBlasterDsp&) = delete;

    std::uint8_t port_read(std::uint16_t port) override;
    void port_write(std::uint16_t port, std::uint8_t value) override;

    void set_audio_sink(AudioSink* sink) { sink_ = sink; }
    // Plays everything that is due by now (the host calls this before it closes a capture).
    void sync() { play_until(now_()); }

    std::uint16_t base_port() const { return base_; }
    int irq_line() const { return irq_line_; }
    int dma_channel() const { return dma_channel_; }
    std::uint8_t time_constant() const { return time_constant_; }
    bool speaker_on() const { return speaker_on_; }
    bool playing() const { return active_ && !halted_; }
    std::uint8_t level() const { return level_; }
    // The longest time, up to now, from a block's end (its interrupt raised) or a DMA channel
    // that did not answer to the next block: an interrupt the program never got shows here.
    Nanoseconds longest_wait_for_next_block() const {
        return std::max(longest_wait_, waiting_since_ < 0 ? 0 : now_() - waiting_since_);
    }

    // --- for an inspector, without pulling anything
    // Bytes in the transfer started last (the length the program gave, plus one).
    std::uint32_t block_length() const { return block_length_; }
    // Samples of the transfer under way that are due by `t` but not pulled yet: the DMA
    // channel's address runs this far behind the card's position.
    std::uint32_t samples_due(Nanoseconds t) const {
        if (!active_ || halted_ || stalled_ || t < next_sample_ || period_ <= 0) return 0;
        std::int64_t due = (t - next_sample_) / period_ + 1;
        return static_cast<std::uint32_t>(std::min(due, remaining_));
    }

  private:
    void dma_before_access() override { sync(); }
    void dma_after_write() override;

    void write_reset(std::uint8_t value);
    void write_byte(std::uint8_t value);
    void execute(std::uint8_t command);
    void start_transfer(std::uint16_t length);
    void play_until(Nanoseconds t);
    void schedule_tick();
    void on_tick();
    void finish_block();
    void stop_transfer();
    void go_silent(Nanoseconds t);
    void emit(Nanoseconds t, std::uint8_t sample) {
        level_ = sample;
        if (sink_) sink_->output_level(t, sample);
    }
    void cancel(Scheduler::EventId& id) {
        if (id) scheduler_.cancel(id);
        id = 0;
    }

    std::uint16_t base_;
    int irq_line_;
    int dma_channel_;
    Scheduler& scheduler_;
    std::function<Nanoseconds()> now_;
    Dma8237& dma_;
    std::function<void()> raise_irq_;
    AudioSink* sink_ = nullptr;

    bool in_reset_ = false;
    std::deque<std::uint8_t> answers_;
    std::uint8_t last_answer_ = 0xFF;
    std::uint8_t command_ = 0;
    std::array<std::uint8_t, 2> arguments_{};
    int arguments_needed_ = 0;
    int arguments_seen_ = 0;
    std::uint8_t time_constant_ = 0;
    bool speaker_on_ = false;
    bool irq_asserted_ = false; // until read status or reset acknowledges it
    std::uint8_t level_ = kSilence;

    // The transfer under way.
    bool active_ = false;
    bool halted_ = false;  // by D0h, until D4h
    bool stalled_ = false; // the DMA channel did not answer; waits until it is reprogrammed
    std::int64_t remaining_ = 0;
    std::uint32_t block_length_ = 0;
    Nanoseconds period_ = 0;
    Nanoseconds next_sample_ = 0;
    Scheduler::EventId tick_event_ = 0;
    Scheduler::EventId silence_event_ = 0;
    Nanoseconds waiting_since_ = -1; // a block ended or stalled, and none followed yet
    Nanoseconds longest_wait_ = 0;
};

} // namespace machine

/*
 * Plays DMA sound blocks in virtual time, driven by command bytes written to the card's ports.
 * start_transfer sets up a block, play_until pulls whatever samples are due, and schedule_tick
 * books the next wake-up, until finish_block raises the interrupt. The same pull runs before a
 * halt, a reset, a new block or a DMA register access, so that samples due under the old state are
 * out before the state changes. active_, halted_ and stalled_ together decide whether samples
 * flow.
 */
#include "machine/dsp.h"

#include <algorithm>

namespace machine {

SoundBlasterDsp::SoundBlasterDsp(std::uint16_t base_port, int irq_line, int dma_channel,
                                 Scheduler& scheduler, std::function<Nanoseconds()> now,
                                 Dma8237& dma, std::function<void()> raise_irq)
    : base_(base_port), irq_line_(irq_line), dma_channel_(dma_channel), scheduler_(scheduler),
      now_(std::move(now)), dma_(dma), raise_irq_(std::move(raise_irq)) {
    dma_.set_observer(this);
}

std::uint8_t SoundBlasterDsp::port_read(std::uint16_t port) {
    switch (port - base_) {
    case kReadDataPort:
        // With nothing queued, a read repeats the last answer, which is FFh until a first one has
        // been read.
        if (!answers_.empty()) {
            last_answer_ = answers_.front();
            answers_.pop_front();
        }
        return last_answer_;
    case kWritePort:
        return in_reset_ ? 0xFF : 0x7F; // bit 7: cannot take a byte
    case kReadStatusPort:
        irq_asserted_ = false;
        return answers_.empty() ? 0x7F : 0xFF; // bit 7: an answer is waiting
    default:
        return 0xFF;
    }
}

void SoundBlasterDsp::port_write(std::uint16_t port, std::uint8_t value) {
    switch (port - base_) {
    case kResetPort:
        write_reset(value);
        break;
    case kWritePort:
        write_byte(value);
        break;
    default:
        break;
    }
}

void SoundBlasterDsp::write_reset(std::uint8_t value) {
    bool high = value & 1;
    // Only the rising edge resets and only the falling edge answers: writing 1 twice clears once,
    // and a 0 with no 1 before it queues no ready answer.
    if (high && !in_reset_) {
        sync();
        if (active_) {
            stop_transfer();
            go_silent(now_());
        }
        answers_.clear();
        arguments_needed_ = 0;
        irq_asserted_ = false;
    } else if (!high && in_reset_) {
        answers_.push_back(kReadyAnswer);
    }
    in_reset_ = high;
}

void SoundBlasterDsp::write_byte(std::uint8_t value) {
    if (in_reset_) return;
    // While arguments are owed, a byte is taken as data whatever its value, so D0h as part of a
    // length does not halt.
    if (arguments_needed_ > 0) {
        arguments_[static_cast<std::size_t>(arguments_seen_++)] = value;
        if (arguments_seen_ == arguments_needed_) {
            arguments_needed_ = 0;
            execute(command_);
        }
        return;
    }
    command_ = value;
    arguments_seen_ = 0;
    switch (value) {
    case 0x40:
        arguments_needed_ = 1;
        break;
    case 0x14:
        arguments_needed_ = 2;
        break;
    default:
        execute(value);
        break;
    }
}

void SoundBlasterDsp::execute(std::uint8_t command) {
    switch (command) {
    case 0x40:
        time_constant_ = arguments_[0];
        break;
    case 0x14:
        // Low byte first: FFh then 0Fh gives 0FFFh, a block of 4096 samples.
        start_transfer(static_cast<std::uint16_t>(arguments_[0] | arguments_[1] << 8));
        break;
    case 0xD0: // halt: the block does not finish, so no interrupt comes
        // This has to come before halted_ is set, because play_until does nothing afterwards.
        sync();
        if (active_ && !halted_) {
            halted_ = true;
            cancel(tick_event_);
        }
        go_silent(now_());
        break;
    case 0xD4:
        if (active_ && halted_) {
            halted_ = false;
            // The block's timing restarts from now; the time spent halted is skipped, not caught
            // up.
            next_sample_ = now_();
            play_until(next_sample_);
            schedule_tick();
        }
        break;
    case 0xD1:
        speaker_on_ = true;
        break;
    case 0xD3:
        speaker_on_ = false;
        break;
    default: // commands this card does not know are ignored
        break;
    }
}

void SoundBlasterDsp::start_transfer(std::uint16_t length) {
    sync();
    if (waiting_since_ >= 0) longest_wait_ = std::max(longest_wait_, now_() - waiting_since_);
    waiting_since_ = -1;
    stop_transfer();
    cancel(silence_event_); // the level goes straight on to the new block's first sample
    active_ = true;
    // The program gives one less than the number of samples: 0 plays one and FFFFh plays 65536,
    // which no longer fits 16 bits.
    remaining_ = std::int64_t{length} + 1;
    block_length_ = std::uint32_t{length} + 1;
    // A constant of 211 gives 45 us per sample. The range is 1 to 256 us, so dividing by the
    // period never meets zero.
    period_ = (256 - time_constant_) * kMicrosecond;
    next_sample_ = now_();
    play_until(next_sample_);
    schedule_tick();
}

void SoundBlasterDsp::play_until(Nanoseconds t) {
    if (!active_ || halted_ || stalled_) return;
    // The bytes due by t, taken from the channel a run at a time.
    std::array<std::uint8_t, 512> bytes;
    while (remaining_ > 0 && next_sample_ <= t) {
        // The sample at next_sample_ itself is due, hence the + 1: with a 45 us period and t 100
        // us later, 100 / 45 + 1 = 3 samples, at 0, 45 and 90 us.
        std::int64_t due = std::min(remaining_, (t - next_sample_) / period_ + 1);
        std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(due, bytes.size()));
        std::size_t got = dma_.transfer_run_to_device(dma_channel_, std::span(bytes).first(wanted));
        if (sink_) {
            for (std::size_t i = 0; i < got; ++i)
                emit(next_sample_ + period_ * static_cast<Nanoseconds>(i), bytes[i]);
        } else if (got > 0) {
            level_ = bytes[got - 1]; // nobody listens: only the level the card holds
        }
        remaining_ -= static_cast<std::int64_t>(got);
        // Counted in whole periods from the planned time, not from t, so a late pull causes no
        // drift.
        next_sample_ += period_ * static_cast<Nanoseconds>(got);
        if (got < wanted) {
            stalled_ = true; // the request stays up until the channel answers
            if (waiting_since_ < 0) waiting_since_ = now_();
            return;
        }
    }
}

void SoundBlasterDsp::schedule_tick() {
    cancel(tick_event_);
    if (!active_ || halted_ || stalled_) return;
    Nanoseconds end = next_sample_ + remaining_ * period_;
    // A long block is pulled in steps: 4096 samples at 45 us last 184.32 ms, so ticks come about
    // every 4 ms until the end is nearer.
    Nanoseconds when = std::min(end, next_sample_ + kCatchUpSpan);
    tick_event_ = scheduler_.at(when, [this] { on_tick(); });
}

void SoundBlasterDsp::on_tick() {
    tick_event_ = 0;
    Nanoseconds t = now_();
    play_until(t);
    if (!active_ || halted_ || stalled_) return;
    // A tick can pull the last sample before its period is over. next_sample_ then marks the end
    // of that period, and one more tick is booked for it.
    if (remaining_ == 0 && t >= next_sample_)
        finish_block();
    else
        schedule_tick();
}

// The count has run out: the interrupt is raised, and the last sample holds for one more
// period, so that the next block, started from the interrupt, follows it without a gap.
void SoundBlasterDsp::finish_block() {
    active_ = false;
    // An interrupt not yet acknowledged is not raised a second time.
    if (!irq_asserted_) {
        irq_asserted_ = true;
        raise_irq_();
    }
    waiting_since_ = now_();
    cancel(silence_event_);
    silence_event_ = scheduler_.at(now_() + period_, [this] {
        // This event has already fired, so its id is dropped before go_silent could cancel it.
        silence_event_ = 0;
        go_silent(now_());
    });
}

void SoundBlasterDsp::stop_transfer() {
    // The held level and any pending silence event are left to the caller, which either goes
    // silent or carries on into a new block.
    active_ = halted_ = stalled_ = false;
    remaining_ = 0;
    cancel(tick_event_);
}

void SoundBlasterDsp::go_silent(Nanoseconds t) {
    cancel(silence_event_);
    if (level_ != kSilence) emit(t, kSilence);
}

void SoundBlasterDsp::dma_after_write() {
    // A stalled block resumes once a register write leaves the channel serving again. The wait
    // moves the rest of the block later; no samples are dropped.
    if (!active_ || halted_ || !stalled_ || !dma_.serving(dma_channel_)) return;
    stalled_ = false;
    longest_wait_ = std::max(longest_wait_, now_() - waiting_since_);
    waiting_since_ = -1;
    next_sample_ = now_();
    play_until(next_sample_);
    schedule_tick();
}

} // namespace machine

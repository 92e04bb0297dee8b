/*
 * Ties the devices, the clock and the running program together. Program actions such as port
 * accesses cost virtual time; as the clock moves, run_until runs the scheduled events in order and
 * delivers the interrupts they raise by calling native routines through the vector table. Polls
 * that cannot change yet let the clock jump ahead instead of spinning. now_, the interrupt flag
 * and interrupt_depth_ are shared by nearly all of this, and run_program makes one machine current
 * while its program runs.
 */
#include "machine/machine.h"

#include <algorithm>
#include <stdexcept>

namespace machine {

namespace detail {
// Set by MachineScope and null outside one.
Machine* current = nullptr;
Cell* current_memory = nullptr;
void no_current_machine() {
    throw std::logic_error("no program is running on a machine");
}
} // namespace detail

Machine::Machine(MachineConfig config)
    : config_(std::move(config)), memory_base_(memory_.at(0u)),
      vga_(now_, [this] { retrace_observed(); }),
      keyboard_(
          scheduler_, [this] { return now_; }, [this] { pic_.raise(Keyboard::kIrq); }),
      dma_(memory_), post_([this](std::uint8_t code) {
          for (PostCodeObserver* o : post_observers_) o->post_code(*this, code);
      }),
      bios_(*this), dos_(*this, config_), run_time_(*this) {
    // Checked before any port is attached, so a bad configuration ends the construction early.
    if (config_.conventional_kb < kMinConventionalKb ||
        config_.conventional_kb > kMaxConventionalKb)
        throw std::invalid_argument("conventional memory must be 128 to 640 KB");
    const SoundCardConfig& card = config_.sound_card;
    // The highest base, FFF0h, puts the card's last port at FFFFh, so the 16-bit sum used to
    // attach it cannot wrap.
    if (card.present && (card.irq > 7 || card.dma >= Dma8237::kChannels || card.base_port < 0x100 ||
                         card.base_port > 0xFFF0))
        throw std::invalid_argument("the sound card needs IRQ 0 to 7, DMA 0 to 3 and a base port "
                                    "from 100h to FFF0h");

    bus_.attach(0x00, 0x0F, dma_);
    bus_.attach(Pic::kCommandPort, Pic::kDataPort, pic_);
    bus_.attach(Keyboard::kDataPort, Keyboard::kControlPort, keyboard_);
    bus_.attach(PostPort::kPort, PostPort::kPort, post_);
    bus_.attach(0x81, 0x83, dma_);
    bus_.attach(0x87, 0x87, dma_);
    bus_.attach(Vga::kDacReadIndex, Vga::kDacData, vga_);
    bus_.attach(Vga::kInputStatus, Vga::kInputStatus, vga_);
    if (card.present) {
        int irq = card.irq;
        dsp_ = std::make_unique<SoundBlasterDsp>(
            card.base_port, irq, card.dma, scheduler_, [this] { return now_; }, dma_,
            [this, irq] { pic_.raise(irq); });
        // Last, so that the card's ports win wherever its base puts them.
        bus_.attach(card.base_port, static_cast<std::uint16_t>(card.base_port + 0x0F), *dsp_);
    }

    bios_.power_on();
    dos_.build_environment(config_);
    // Copied only after the BIOS and DOS set-up, so the table holds the vectors as a program first
    // finds them.
    for (int n = 0; n < 256; ++n)
        power_on_vectors_[static_cast<std::size_t>(n)] =
            dos_.get_vector(static_cast<std::uint8_t>(n));
    // Starts the chain of frame events, each of which books the next. It is only queued here and
    // runs when the clock first moves.
    scheduler_.at(0, [this] { frame_event(0); });
}

Machine::~Machine() = default;

// ---------------------------------------------------------------- time

void Machine::run_until(Nanoseconds t) {
    // Interrupts are delivered after each event, not at the end, so a handler runs at the time of
    // the event that raised it.
    while (scheduler_.next_time() <= t) {
        now_ = std::max(now_, scheduler_.next_time());
        scheduler_.run_next();
        deliver_interrupts();
    }
    // A handler may itself have used time and passed t; the clock never goes back.
    now_ = std::max(now_, t);
    deliver_interrupts();
}

void Machine::frame_event(std::uint64_t frame) {
    // The next frame is booked first, so the chain goes on even if an observer throws or lets the
    // clock run.
    scheduler_.at(Vga::frame_start(frame + 1), [this, frame] { frame_event(frame + 1); });
    vga_.start_frame(frame);
    for (DisplayObserver* o : display_observers_) o->frame_started(*this, frame);
}

void Machine::retrace_observed() {
    ++retraces_observed_;
    for (DisplayObserver* o : display_observers_) o->retrace_observed(*this, retraces_observed_);
}

// ---------------------------------------------------------------- idle

void Machine::set_idle_watch(Nanoseconds after, std::function<void()> on_idle) {
    // An empty on_idle turns the watch off, since its users test it first.
    idle_after_ = after;
    on_idle_ = std::move(on_idle);
}

void Machine::note_idle() {
    if (idle_since_ == kNever) {
        idle_since_ = now_;
    } else if (on_idle_ && now_ - idle_since_ >= idle_after_) {
        // Restarted before the call, so that a callback which polls does not set itself off again.
        idle_since_ = now_; // whenever it has waited that long again
        on_idle_();
    }
}

// A poll whose answer can only change with time: let the clock run to the moment it could,
// as the spinning CPU would, without spinning.
void Machine::idle_jump(Nanoseconds change) {
    Nanoseconds target = std::min(change, scheduler_.next_time());
    if (on_idle_ && idle_since_ != kNever) target = std::min(target, idle_since_ + idle_after_);
    // port_in charges its cost before it reads, so the jump stops one access short: for a change
    // at 10000 ns and a cost of 1000 ns it stops at 9000, and the next read lands on 10000. When
    // less than one access is left, there is no jump.
    Nanoseconds before_next_read = target - config_.costs.port_access;
    if (before_next_read > now_) {
        Nanoseconds from = now_;
        advance_to(before_next_read);
        time_waited_ += now_ - from;
    }
}

void Machine::cpu_pause() {
    note_idle();
    Nanoseconds target = scheduler_.next_time();
    if (on_idle_ && idle_since_ != kNever) target = std::min(target, idle_since_ + idle_after_);
    Nanoseconds from = now_;
    // At least a microsecond passes even if an event is already due, so a loop of pauses always
    // gets on.
    advance_to(std::max(target, now_ + kMicrosecond));
    time_waited_ += now_ - from;
}

std::uint8_t Machine::port_in(std::uint16_t port) {
    // The time is spent first, so the device answers with the events up to that moment already
    // run.
    advance(config_.costs.port_access);
    PortDevice* device = bus_.device(port);
    std::uint8_t value = device ? device->port_read(port) : 0xFF;
    if (port_trace_) port_trace_({false, port, value, now_});
    // Reads made inside a handler say nothing about whether the main program is waiting, so they
    // neither count as idle nor jump the clock.
    if (interrupt_depth_ == 0) {
        if (device && device->waits_for_input(port))
            note_idle();
        else
            note_busy();
        if (device)
            if (std::optional<Nanoseconds> change = device->unchanged_until(port, now_))
                idle_jump(*change);
    }
    return value;
}

// ---------------------------------------------------------------- interrupts

void Machine::sti() {
    interrupts_enabled_ = true;
    // Requests that came in while interrupts were off are served at once.
    deliver_interrupts();
}

void Machine::deliver_interrupts() {
    while (interrupt_waiting()) {
        std::optional<int> line = pic_.pending();
        if (!line) return;
        // Acknowledged before its handler runs, so the same request is not found pending again on
        // the next pass.
        pic_.acknowledge(*line);
        ++interrupts_served_[static_cast<std::size_t>(*line)];
        call_vector(static_cast<std::uint8_t>(Pic::kVectorBase + *line));
    }
}

void Machine::call_vector(std::uint8_t n) {
    auto it = routines_.find(dos_.get_vector(n).linear());
    if (it == routines_.end()) return; // nothing there to run: the CPU would have crashed
    // The destructor puts the flag and the depth back even when the handler leaves by an
    // exception, as a program that ends itself does.
    struct Frame {
        Machine& m;
        bool saved_flag;
        ~Frame() {
            m.interrupts_enabled_ = saved_flag;
            if (m.interrupt_depth_ > 0) --m.interrupt_depth_; // zero once halt took over
        }
    } frame{*this, interrupts_enabled_};
    // A handler starts with interrupts off and can be interrupted only if it calls sti itself.
    interrupts_enabled_ = false;
    ++interrupt_depth_;
    it->second();
}

void Machine::leave_interrupts() {
    interrupt_depth_ = 0;
    interrupts_enabled_ = true;
    note_busy();
}

// Gives a native routine an address that fits in a vector. The same routine gets the same address
// each time, and call_vector finds it again by its linear form.
FarPtr Machine::code_address(NativeRoutine routine) {
    if (auto it = routine_addresses_.find(routine); it != routine_addresses_.end())
        return it->second;
    FarPtr address{kCodeSegment, next_routine_offset_};
    next_routine_offset_ = static_cast<std::uint16_t>(next_routine_offset_ + 0x10);
    routine_addresses_[routine] = address;
    routines_[address.linear()] = routine;
    return address;
}

// ---------------------------------------------------------------- memory

void Machine::port_out_run(std::span<const PortWrite> writes) {
    const Nanoseconds cost = config_.costs.port_access;
    // The fast path needs both DAC ports to reach the VGA; a sound card attached over them sends
    // each write through port_out instead.
    const bool dac_on_vga =
        bus_.device(Vga::kDacWriteIndex) == &vga_ && bus_.device(Vga::kDacData) == &vga_;
    std::size_t at = 0;
    while (at < writes.size()) {
        // As many DAC writes as end before the next event with no interrupt waiting: they
        // change nothing the clock or the interrupts depend on.
        std::size_t limit = 0;
        Nanoseconds room = scheduler_.next_time() - now_;
        if (dac_on_vga && !port_trace_ && !interrupt_waiting() && room > 0) {
            limit = writes.size() - at;
            if (cost > 0)
                limit = static_cast<std::size_t>(
                    std::min<Nanoseconds>(static_cast<Nanoseconds>(limit), (room - 1) / cost));
        }
        const std::size_t fit = limit > 0 ? vga_.write_dac_run(writes.subspan(at, limit)) : 0;
        // Either no run was allowed or the VGA took none of it, so one write goes the ordinary way
        // and the loop tries again.
        if (fit == 0) {
            port_out(writes[at].port, writes[at].value);
            ++at;
            continue;
        }
        if (interrupt_depth_ == 0) note_busy();
        // The clock can be moved directly because the limit leaves no event inside this stretch.
        now_ += static_cast<Nanoseconds>(fit) * cost;
        at += fit;
    }
}

std::span<std::uint8_t> Machine::block_write(FarPtr p, std::size_t n) {
    // A block may end exactly at the segment's end: offset FFF0h with 16 bytes passes, with 17 it
    // throws.
    if (p.offset + n > 0x10000) throw std::logic_error("block runs past its segment");
    std::uint32_t linear = p.linear();
    // True when any byte of the block falls between the start of graphics memory and the end of
    // text memory. Only such blocks cost time, and it passes before the caller gets the span to
    // write into.
    if (linear < Memory::kTextBase + Memory::kTextSize && linear + n > Memory::kGraphicsBase) {
        if (interrupt_depth_ == 0) note_busy();
        advance(config_.costs.display_block_byte * static_cast<Nanoseconds>(n));
    }
    return memory_.span(linear, n);
}

std::span<const std::uint8_t> Machine::block_read(FarPtr p, std::size_t n) const {
    if (p.offset + n > 0x10000) throw std::logic_error("block runs past its segment");
    return memory_.span(p.linear(), n);
}

// ---------------------------------------------------------------- the program

MachineScope::MachineScope(Machine& machine)
    : previous_(detail::current), previous_memory_(detail::current_memory) {
    // The previous machine is kept and put back by the destructor, so scopes can nest but must end
    // in reverse order.
    detail::current = &machine;
    detail::current_memory = machine.memory_cells();
}
MachineScope::~MachineScope() {
    detail::current = previous_;
    detail::current_memory = previous_memory_;
}

int run_program(Machine& machine, NativeRoutine entry) {
    MachineScope scope(machine);
    try {
        entry();
        // An entry that simply returns ends like one that halts with code 0, so both ways arrive
        // at the handler below. Other exceptions pass to the caller, with the scope undone on the
        // way.
        machine.run_time().halt(0);
    } catch (const ProgramEnd& end) {
        return end.code;
    }
}

} // namespace machine

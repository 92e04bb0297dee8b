#pragma once
#include "machine/bios.h"
#include "machine/bus.h"
#include "machine/clock.h"
#include "machine/dma.h"
#include "machine/dos.h"
#include "machine/dos_files.h"
#include "machine/dsp.h"
#include "machine/far_ptr.h"
#include "machine/heap.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/observers.h"
#include "machine/pic.h"
#include "machine/port_device.h"
#include "machine/post_port.h"
#include "machine/run_time.h"
#include "machine/vga.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace machine {

struct BusCosts {
    Nanoseconds port_access = 1000;      // one ISA bus cycle
    Nanoseconds display_byte = 500;      // a single byte into display memory
    Nanoseconds display_block_byte = 40; // per byte of a block write into display memory
};

struct SoundCardConfig {
    bool present = true;
    std::uint16_t base_port = 0x220;
    std::uint8_t irq = 7;
    std::uint8_t dma = 1;
};

struct MachineConfig {
    unsigned conventional_kb = 640;
    BusCosts costs;
    std::filesystem::path dos_directory = ".";
    // A longer file is refused at open (access denied), so that no read runs on without end;
    // 0: no limit.
    std::uint64_t max_file_bytes = 0;
    // The host's BLASTER, when it has one; otherwise the environment describes the card.
    std::optional<std::string> blaster;
    SoundCardConfig sound_card;
};

// One write to an I/O port, as a program hands a run of them over.
struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
};

// One access of the CPU to an I/O port, as a test sees it.
struct PortAccess {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    Nanoseconds time;
};

// The emulated PC: the clock and its events, interrupt delivery, and the devices on the
// port bus, with the BIOS, DOS and the run-time over them. One of them is current while a
// program runs on it.
//
// The program's memory accesses, port writes and clock advances are inline and take the
// short way while no device event is due and no interrupt waits; everything else goes the
// long way, so both give the same virtual times.
class Machine {
  public:
    static constexpr unsigned kMinConventionalKb = 128;
    static constexpr unsigned kMaxConventionalKb = 640;
    static constexpr std::uint16_t kEnvironmentSegment = Dos::kEnvironmentSegment;
    static constexpr std::uint16_t kCodeSegment = 0x0820;
    static constexpr std::uint16_t kHeapSegment = Dos::kHeapSegment;
    static constexpr FarPtr kFont8x14 = Bios::kFont8x14;
    static constexpr std::uint16_t kPostPort = PostPort::kPort;

    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const { return config_; }

    // --- time
    Nanoseconds now() const { return now_; }
    Scheduler& scheduler() { return scheduler_; }
    // Lets virtual time pass, running device events and interrupts on the way.
    void advance_to(Nanoseconds t) {
        if (t < scheduler_.next_time() && !interrupt_waiting()) {
            if (t > now_) now_ = t;
            return;
        }
        run_until(t);
    }
    void advance(Nanoseconds dt) { advance_to(now_ + dt); }

    // --- the CPU's view
    std::uint8_t port_in(std::uint16_t port);
    void port_out(std::uint16_t port, std::uint8_t value) {
        if (interrupt_depth_ == 0) note_busy();
        if (port_trace_) [[unlikely]]
            port_trace_({true, port, value, now_});
        // The palette uploads make most port writes: the VGA's are a direct, inline call.
        PortDevice* device = bus_.device(port);
        if (device == &vga_)
            vga_.port_write(port, value);
        else if (device)
            device->port_write(port, value);
        advance(config_.costs.port_access);
    }
    // A run of port writes, as a loop of out instructions makes them: each takes its bus cycle
    // and any device event falls between the writes it falls between one by one. The DAC's
    // writes up to the next due event go in one clock step.
    void port_out_run(std::span<const PortWrite> writes);
    void cli() { interrupts_enabled_ = false; }
    void sti();
    bool interrupts_enabled() const { return interrupts_enabled_; }
    bool in_interrupt() const { return interrupt_depth_ > 0; }
    void cpu_pause();
    std::uint8_t peek(FarPtr p) const { return memory_base_[p.linear()]; }
    void poke(FarPtr p, std::uint8_t value) {
        std::uint32_t linear = p.linear();
        memory_base_[linear] = value;
        if (Memory::is_display(linear)) display_byte_written();
    }
    // A single byte went into display memory: it costs its bus time.
    void display_byte_written() {
        if (interrupt_depth_ == 0) note_busy();
        advance(config_.costs.display_byte);
    }
    // Single bytes into display memory, many at once: how many may be stored now, each at its
    // own cost, before a device event is due or while no interrupt waits. Stored and then
    // charged together with display_bytes_written, they give the times one by one would.
    std::uint64_t display_bytes_free() const {
        if (interrupt_waiting()) return 0;
        Nanoseconds room = scheduler_.next_time() - now_;
        if (room <= 0) return 0;
        Nanoseconds cost = config_.costs.display_byte;
        return cost > 0 ? static_cast<std::uint64_t>((room - 1) / cost)
                        : std::numeric_limits<std::uint64_t>::max();
    }
    void display_bytes_written(std::uint64_t n) {
        if (n == 0) return;
        if (interrupt_depth_ == 0) note_busy();
        now_ += static_cast<Nanoseconds>(n) * config_.costs.display_byte;
    }
    std::span<std::uint8_t> block_write(FarPtr p, std::size_t n);
    std::span<const std::uint8_t> block_read(FarPtr p, std::size_t n) const;
    FarPtr code_address(NativeRoutine routine);
    // Puts a routine at a fixed address (the BIOS's own handlers).
    void place_routine(FarPtr address, NativeRoutine routine) {
        routines_[address.linear()] = routine;
    }

    // --- devices
    Memory& memory() { return memory_; }
    Cell* memory_cells() { return memory_.cells(); }
    const Memory& memory() const { return memory_; }
    Pic& pic() { return pic_; }
    Vga& vga() { return vga_; }
    const Vga& vga() const { return vga_; }
    Keyboard& keyboard() { return keyboard_; }
    Dma8237& dma() { return dma_; }
    // The sound card's DSP, or nothing when the machine has no card.
    SoundBlasterDsp* sound_card() { return dsp_.get(); }
    void attach_ports(std::uint16_t first, std::uint16_t last, PortDevice& device) {
        bus_.attach(first, last, device);
    }
    void raise_irq(int line) { pic_.raise(line); }
    std::uint64_t retraces_observed() const { return retraces_observed_; }

    // --- firmware and system software
    Bios& bios() { return bios_; }
    const Bios& bios() const { return bios_; }
    Dos& dos() { return dos_; }
    const Dos& dos() const { return dos_; }
    RunTime& run_time() { return run_time_; }

    // --- the host's hooks
    void add_display_observer(DisplayObserver& observer) {
        display_observers_.push_back(&observer);
    }
    void add_post_code_observer(PostCodeObserver& observer) {
        post_observers_.push_back(&observer);
    }
    std::uint8_t post_code() const { return post_.code(); }
    void set_audio_sink(AudioSink* sink) {
        audio_sink_ = sink;
        if (dsp_) dsp_->set_audio_sink(sink);
    }
    AudioSink* audio_sink() const { return audio_sink_; }
    void set_console_sink(std::function<void(std::span<const std::uint8_t>)> sink) {
        dos_.set_console_sink(std::move(sink));
    }
    // Called once each time the program has waited on the keyboard (polling memory or
    // port 60h and nothing else) for `after` of virtual time.
    void set_idle_watch(Nanoseconds after, std::function<void()> on_idle);
    bool idle_waiting() const { return idle_since_ != kNever; }
    // Every port access, for tests.
    void set_port_trace(std::function<void(const PortAccess&)> trace) {
        port_trace_ = std::move(trace);
    }

    // --- read-only, for an inspector of the machine's workings
    const Pic& pic() const { return pic_; }
    const Dma8237& dma() const { return dma_; }
    const SoundBlasterDsp* sound_card() const { return dsp_.get(); }
    // Interrupts delivered to the CPU on each line of the PIC since power-on.
    std::uint64_t interrupts_served(int line) const {
        return interrupts_served_[static_cast<std::size_t>(line)];
    }
    // Whether the program has set vector n to something other than what the BIOS left there.
    bool vector_hooked(std::uint8_t n) const { return dos_.get_vector(n) != power_on_vectors_[n]; }
    // Virtual time the program spent waiting since power-on: on a port whose answer only
    // changes with time (the retrace), and in busy-waits on memory.
    Nanoseconds time_waited() const { return time_waited_; }

    // --- for the BIOS, DOS and the run-time
    // The program did something other than wait for input.
    void note_busy() { idle_since_ = kNever; }
    // Termination: back in the program's own flow, interrupts enabled.
    void leave_interrupts();

  private:
    bool interrupt_waiting() const { return interrupts_enabled_ && pic_.requested(); }
    void run_until(Nanoseconds t);
    void deliver_interrupts();
    void call_vector(std::uint8_t n);
    void frame_event(std::uint64_t frame);
    void retrace_observed();
    void note_idle();
    void idle_jump(Nanoseconds change);

    MachineConfig config_;
    Memory memory_;
    std::uint8_t* memory_base_;
    Scheduler scheduler_;
    Nanoseconds now_ = 0;
    bool interrupts_enabled_ = true;
    int interrupt_depth_ = 0;

    PortBus bus_;
    Pic pic_;
    Vga vga_;
    Keyboard keyboard_;
    Dma8237 dma_;
    PostPort post_;
    std::unique_ptr<SoundBlasterDsp> dsp_;
    std::uint64_t retraces_observed_ = 0;

    Bios bios_;
    Dos dos_;
    RunTime run_time_;
    std::map<std::uint32_t, NativeRoutine> routines_;
    std::map<NativeRoutine, FarPtr> routine_addresses_;
    std::uint16_t next_routine_offset_ = 0x0100;

    std::vector<DisplayObserver*> display_observers_;
    std::vector<PostCodeObserver*> post_observers_;
    AudioSink* audio_sink_ = nullptr;
    std::function<void(const PortAccess&)> port_trace_;

    std::array<std::uint64_t, 8> interrupts_served_{};
    std::array<FarPtr, 256> power_on_vectors_{};
    Nanoseconds time_waited_ = 0;

    Nanoseconds idle_after_ = kNever;
    std::function<void()> on_idle_;
    Nanoseconds idle_since_ = kNever;
};

namespace detail {
// The current machine, and its memory for the program's single-byte accesses (one load
// fewer on each of millions of them). MachineScope keeps both.
extern Machine* current;
extern Cell* current_memory;
[[noreturn]] void no_current_machine();
} // namespace detail

// The machine the running program talks to.
inline Machine& current_machine() {
    if (!detail::current) [[unlikely]]
        detail::no_current_machine();
    return *detail::current;
}

// Makes a machine current for a scope (run_program does this; so can a test).
class MachineScope {
  public:
    explicit MachineScope(Machine& machine);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

  private:
    Machine* previous_;
    Cell* previous_memory_;
};

// Runs `entry` as a program on `machine` and returns its exit code.
int run_program(Machine& machine, NativeRoutine entry);

} // namespace machine

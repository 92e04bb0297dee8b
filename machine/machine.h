#pragma once
#include "machine/clock.h"
#include "machine/dma.h"
#include "machine/dos_files.h"
#include "machine/dsp.h"
#include "machine/far_ptr.h"
#include "machine/heap.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/observers.h"
#include "machine/pic.h"
#include "machine/port_device.h"
#include "machine/vga.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace machine {

struct BusCosts {
    Nanoseconds port_access = 1000;    // one ISA bus cycle
    Nanoseconds display_byte = 500;    // a single byte into display memory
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
    // The host's BLASTER, when it has one; otherwise the environment describes the card.
    std::optional<std::string> blaster;
    SoundCardConfig sound_card;
};

// How a program run ends: halt() unwinds to run_program with this.
struct ProgramEnd {
    int code;
};

using NativeRoutine = void (*)();

// One access of the CPU to an I/O port, as a test sees it.
struct PortAccess {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    Nanoseconds time;
};

// The emulated PC. One of them is current while a program runs on it.
class Machine {
  public:
    static constexpr unsigned kMinConventionalKb = 128;
    static constexpr unsigned kMaxConventionalKb = 640;
    static constexpr std::uint16_t kEnvironmentSegment = 0x0800;
    static constexpr std::uint16_t kCodeSegment = 0x0820;
    static constexpr std::uint16_t kHeapSegment = 0x1000;
    static constexpr FarPtr kFont8x14{0xC000, 0x1000};
    static constexpr std::uint16_t kPostPort = 0x80;

    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const { return config_; }

    // --- time
    Nanoseconds now() const { return now_; }
    Scheduler& scheduler() { return scheduler_; }
    // Lets virtual time pass, running device events and interrupts on the way.
    void advance_to(Nanoseconds t);
    void advance(Nanoseconds dt) { advance_to(now_ + dt); }

    // --- the CPU's view
    std::uint8_t port_in(std::uint16_t port);
    void port_out(std::uint16_t port, std::uint8_t value);
    void cli() { interrupts_enabled_ = false; }
    void sti();
    bool interrupts_enabled() const { return interrupts_enabled_; }
    bool in_interrupt() const { return interrupt_depth_ > 0; }
    void cpu_pause();
    std::uint8_t peek(FarPtr p) const { return *memory_.at(p); }
    void poke(FarPtr p, std::uint8_t value);
    std::span<std::uint8_t> block_write(FarPtr p, std::size_t n);
    std::span<const std::uint8_t> block_read(FarPtr p, std::size_t n) const;
    FarPtr code_address(NativeRoutine routine);

    // --- devices
    Memory& memory() { return memory_; }
    const Memory& memory() const { return memory_; }
    Pic& pic() { return pic_; }
    Vga& vga() { return vga_; }
    const Vga& vga() const { return vga_; }
    Keyboard& keyboard() { return keyboard_; }
    Heap& heap() { return heap_; }
    DosFiles& files() { return files_; }
    Dma8237& dma() { return dma_; }
    // The sound card's DSP, or nothing when the machine has no card.
    SoundBlasterDsp* sound_card() { return dsp_.get(); }
    void attach_ports(std::uint16_t first, std::uint16_t last, PortDevice& device);
    void raise_irq(int line) { pic_.raise(line); }
    std::uint64_t retraces_observed() const { return retraces_observed_; }

    // --- BIOS
    void bios_set_mode(std::uint8_t mode);
    // How many mode sets (each clears the screen) there have been.
    std::uint64_t mode_sets() const { return mode_sets_; }
    void bios_wait(std::uint32_t microseconds);
    void bios_teletype(std::uint8_t ch);

    // --- DOS and the run-time
    void console_write(std::span<const std::uint8_t> bytes);
    FarPtr get_vector(std::uint8_t n) const;
    void set_vector(std::uint8_t n, FarPtr handler);
    FarPtr environment() const { return {kEnvironmentSegment, 0}; }
    NativeRoutine& exit_proc() { return exit_proc_; }
    [[noreturn]] void halt(int code);
    [[noreturn]] void run_time_error(int code, CodeSite where);
    FarPtr heap_allocate(std::uint32_t bytes, CodeSite where);
    void heap_release(FarPtr block, std::uint32_t bytes) { heap_.release(block, bytes); }

    // --- the host's hooks
    void add_display_observer(DisplayObserver& observer) { display_observers_.push_back(&observer); }
    void add_post_code_observer(PostCodeObserver& observer) { post_observers_.push_back(&observer); }
    std::uint8_t post_code() const { return post_code_; }
    void set_audio_sink(AudioSink* sink) {
        audio_sink_ = sink;
        if (dsp_) dsp_->set_audio_sink(sink);
    }
    AudioSink* audio_sink() const { return audio_sink_; }
    void set_console_sink(std::function<void(std::span<const std::uint8_t>)> sink) {
        console_sink_ = std::move(sink);
    }
    // Called once each time the program has waited on the keyboard (polling memory or
    // port 60h and nothing else) for `after` of virtual time.
    void set_idle_watch(Nanoseconds after, std::function<void()> on_idle);
    bool idle_waiting() const { return idle_since_ != kNever; }
    // Every port access, for tests.
    void set_port_trace(std::function<void(const PortAccess&)> trace) {
        port_trace_ = std::move(trace);
    }

  private:
    void deliver_interrupts();
    void call_vector(std::uint8_t n);
    void run_due_events(Nanoseconds until);
    void frame_event(std::uint64_t frame);
    void note_busy() { idle_since_ = kNever; }
    void note_idle();
    void idle_jump(Nanoseconds change);
    std::uint8_t bus_read(std::uint16_t port);
    void bus_write(std::uint16_t port, std::uint8_t value);
    void build_environment();

    MachineConfig config_;
    Memory memory_;
    Heap heap_;
    Scheduler scheduler_;
    Pic pic_;
    Vga vga_;
    Keyboard keyboard_;
    DosFiles files_;
    Dma8237 dma_;
    std::unique_ptr<SoundBlasterDsp> dsp_;

    Nanoseconds now_ = 0;
    bool interrupts_enabled_ = true;
    int interrupt_depth_ = 0;

    std::vector<std::uint8_t> port_map_;  // device index + 1 per port, 0 for none
    std::vector<PortDevice*> port_devices_;
    std::uint8_t last_status_ = 0xFF; // no read yet: the first read cannot be a rising edge
    std::uint8_t last_keyboard_read_ = 0;
    bool status_repeated_ = false;
    std::uint64_t retraces_observed_ = 0;

    std::map<std::uint32_t, NativeRoutine> routines_;
    std::map<NativeRoutine, FarPtr> routine_addresses_;
    std::uint16_t next_routine_offset_ = 0x0100;
    NativeRoutine exit_proc_ = nullptr;

    std::vector<DisplayObserver*> display_observers_;
    std::vector<PostCodeObserver*> post_observers_;
    std::uint8_t post_code_ = 0;
    std::uint64_t mode_sets_ = 0;
    AudioSink* audio_sink_ = nullptr;
    std::function<void(std::span<const std::uint8_t>)> console_sink_;
    std::function<void(const PortAccess&)> port_trace_;

    Nanoseconds idle_after_ = kNever;
    std::function<void()> on_idle_;
    Nanoseconds idle_since_ = kNever;
    bool idle_fired_ = false;
};

// The machine the running program talks to.
Machine& current_machine();

// Makes a machine current for a scope (run_program does this; so can a test).
class MachineScope {
  public:
    explicit MachineScope(Machine& machine);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

  private:
    Machine* previous_;
};

// Runs `entry` as a program on `machine` and returns its exit code.
int run_program(Machine& machine, NativeRoutine entry);

} // namespace machine

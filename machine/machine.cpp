#include "machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace machine {

extern const std::array<std::uint8_t, 3584> font_8x14;

namespace {

Machine* g_current = nullptr;

constexpr FarPtr kBiosKeyboard{0xF000, 0xE987};
constexpr FarPtr kBiosUnexpectedIrq{0xF000, 0xFF23};
constexpr FarPtr kBiosIret{0xF000, 0xFF53};

// The BIOS's own keyboard handler: take the byte, acknowledge, end the interrupt.
// Nothing in this system reads the BIOS key buffer, so the byte is dropped.
void bios_keyboard_handler() {
    Machine& m = current_machine();
    m.port_in(Keyboard::kDataPort);
    std::uint8_t control = m.port_in(Keyboard::kControlPort);
    m.port_out(Keyboard::kControlPort, control | 0x80);
    m.port_out(Keyboard::kControlPort, control);
    m.port_out(Pic::kCommandPort, 0x20);
}

void bios_unexpected_irq() { current_machine().port_out(Pic::kCommandPort, 0x20); }

void bios_iret() {}

std::uint16_t code_segment_of(std::string_view file) {
    auto slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::uint32_t h = 2166136261u; // FNV-1a: a stable segment per source unit
    for (char c : file) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return static_cast<std::uint16_t>(h & 0x03FF);
}

} // namespace

Machine& current_machine() {
    if (!g_current) throw std::logic_error("no program is running on a machine");
    return *g_current;
}

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      heap_(kHeapSegment,
            static_cast<std::uint16_t>(
                std::clamp(config_.conventional_kb, kMinConventionalKb, kMaxConventionalKb) * 64)),
      keyboard_(
          scheduler_, [this] { return now_; }, [this] { pic_.raise(Keyboard::kIrq); }),
      files_(config_.dos_directory), dma_(memory_), port_map_(0x10000, 0) {
    if (config_.conventional_kb < kMinConventionalKb || config_.conventional_kb > kMaxConventionalKb)
        throw std::invalid_argument("conventional memory must be 128 to 640 KB");
    const SoundCardConfig& card = config_.sound_card;
    if (card.present && (card.irq > 7 || card.dma >= Dma8237::kChannels || card.base_port < 0x100 ||
                         card.base_port > 0xFFF0))
        throw std::invalid_argument("the sound card needs IRQ 0 to 7, DMA 0 to 3 and a base port "
                                    "from 100h to FFF0h");

    attach_ports(0x00, 0x0F, dma_);
    attach_ports(0x81, 0x83, dma_);
    attach_ports(0x87, 0x87, dma_);
    if (card.present) {
        int irq = card.irq;
        dsp_ = std::make_unique<SoundBlasterDsp>(
            card.base_port, irq, card.dma, scheduler_, [this] { return now_; }, dma_,
            [this, irq] { pic_.raise(irq); });
        attach_ports(card.base_port, static_cast<std::uint16_t>(card.base_port + 0x0F), *dsp_);
    }

    routines_[kBiosKeyboard.linear()] = bios_keyboard_handler;
    routines_[kBiosUnexpectedIrq.linear()] = bios_unexpected_irq;
    routines_[kBiosIret.linear()] = bios_iret;
    for (int n = 0; n < 256; ++n) set_vector(static_cast<std::uint8_t>(n), kBiosIret);
    for (int n = 8; n < 16; ++n) set_vector(static_cast<std::uint8_t>(n), kBiosUnexpectedIrq);
    set_vector(9, kBiosKeyboard);

    std::copy(font_8x14.begin(), font_8x14.end(), memory_.at(kFont8x14));
    build_environment();
    vga_.set_mode(Vga::Mode::Text80x25, memory_);
    scheduler_.at(0, [this] { frame_event(0); });
}

Machine::~Machine() = default;

void Machine::build_environment() {
    std::string block;
    auto add = [&](std::string_view entry) {
        block.append(entry);
        block.push_back('\0');
    };
    add("COMSPEC=C:\\COMMAND.COM");
    add("PATH=C:\\DOS");
    if (config_.blaster) {
        add("BLASTER=" + config_.blaster->substr(0, 1000));
    } else if (config_.sound_card.present) {
        char value[40];
        std::snprintf(value, sizeof value, "BLASTER=A%X I%u D%u", config_.sound_card.base_port,
                      config_.sound_card.irq, config_.sound_card.dma);
        add(value);
    }
    block.push_back('\0');
    block.append("\x01\x00", 2);
    add("C:\\GLOBZ.EXE");
    std::copy(block.begin(), block.end(), memory_.at(environment()));
}

// ---------------------------------------------------------------- time

void Machine::advance_to(Nanoseconds t) {
    while (scheduler_.next_time() <= t) {
        now_ = std::max(now_, scheduler_.next_time());
        scheduler_.run_next();
        deliver_interrupts();
    }
    now_ = std::max(now_, t);
    deliver_interrupts();
}

void Machine::frame_event(std::uint64_t frame) {
    scheduler_.at(Vga::frame_start(frame + 1), [this, frame] { frame_event(frame + 1); });
    for (DisplayObserver* o : display_observers_) o->frame_started(*this, frame);
}

void Machine::set_idle_watch(Nanoseconds after, std::function<void()> on_idle) {
    idle_after_ = after;
    on_idle_ = std::move(on_idle);
}

void Machine::note_idle() {
    if (idle_since_ == kNever) {
        idle_since_ = now_;
    } else if (on_idle_ && now_ - idle_since_ >= idle_after_) {
        idle_since_ = now_; // whenever it has waited that long again
        on_idle_();
    }
}

// A poll whose answer can only change with time: let the clock run to the moment it could,
// as the spinning CPU would, without spinning.
void Machine::idle_jump(Nanoseconds change) {
    Nanoseconds target = std::min(change, scheduler_.next_time());
    if (on_idle_ && idle_since_ != kNever) target = std::min(target, idle_since_ + idle_after_);
    Nanoseconds before_next_read = target - config_.costs.port_access;
    if (before_next_read > now_) advance_to(before_next_read);
}

void Machine::cpu_pause() {
    note_idle();
    Nanoseconds target = scheduler_.next_time();
    if (on_idle_ && idle_since_ != kNever) target = std::min(target, idle_since_ + idle_after_);
    advance_to(std::max(target, now_ + kMicrosecond));
}

// ---------------------------------------------------------------- interrupts

void Machine::sti() {
    interrupts_enabled_ = true;
    deliver_interrupts();
}

void Machine::deliver_interrupts() {
    while (interrupts_enabled_ && (pic_.irr() & ~pic_.imr())) {
        std::optional<int> line = pic_.pending();
        if (!line) return;
        pic_.acknowledge(*line);
        call_vector(static_cast<std::uint8_t>(Pic::kVectorBase + *line));
    }
}

void Machine::call_vector(std::uint8_t n) {
    auto it = routines_.find(get_vector(n).linear());
    if (it == routines_.end()) return; // nothing there to run: the CPU would have crashed
    struct Frame {
        Machine& m;
        bool saved_flag;
        ~Frame() {
            m.interrupts_enabled_ = saved_flag;
            if (m.interrupt_depth_ > 0) --m.interrupt_depth_; // zero once halt took over
        }
    } frame{*this, interrupts_enabled_};
    interrupts_enabled_ = false;
    ++interrupt_depth_;
    it->second();
}

FarPtr Machine::code_address(NativeRoutine routine) {
    if (auto it = routine_addresses_.find(routine); it != routine_addresses_.end())
        return it->second;
    FarPtr address{kCodeSegment, next_routine_offset_};
    next_routine_offset_ = static_cast<std::uint16_t>(next_routine_offset_ + 0x10);
    routine_addresses_[routine] = address;
    routines_[address.linear()] = routine;
    return address;
}

FarPtr Machine::get_vector(std::uint8_t n) const {
    const std::uint8_t* v = memory_.at(std::uint32_t{n} * 4);
    return {static_cast<std::uint16_t>(v[2] | v[3] << 8), static_cast<std::uint16_t>(v[0] | v[1] << 8)};
}

void Machine::set_vector(std::uint8_t n, FarPtr handler) {
    std::uint8_t* v = memory_.at(std::uint32_t{n} * 4);
    v[0] = static_cast<std::uint8_t>(handler.offset);
    v[1] = static_cast<std::uint8_t>(handler.offset >> 8);
    v[2] = static_cast<std::uint8_t>(handler.segment);
    v[3] = static_cast<std::uint8_t>(handler.segment >> 8);
}

// ---------------------------------------------------------------- the bus

void Machine::attach_ports(std::uint16_t first, std::uint16_t last, PortDevice& device) {
    port_devices_.push_back(&device);
    auto index = static_cast<std::uint8_t>(port_devices_.size());
    for (std::uint32_t p = first; p <= last; ++p) port_map_[p] = index;
}

std::uint8_t Machine::bus_read(std::uint16_t port) {
    if (std::uint8_t d = port_map_[port]) return port_devices_[d - 1]->port_read(port);
    switch (port) {
    case Pic::kCommandPort:
    case Pic::kDataPort:
        return pic_.read(port);
    case Keyboard::kDataPort:
    case Keyboard::kControlPort:
        return keyboard_.read_port(port);
    case Vga::kDacData:
    case Vga::kDacWriteIndex:
    case Vga::kInputStatus:
        return vga_.read_port(port, now_);
    default:
        return 0xFF;
    }
}

void Machine::bus_write(std::uint16_t port, std::uint8_t value) {
    if (std::uint8_t d = port_map_[port]) return port_devices_[d - 1]->port_write(port, value);
    switch (port) {
    case Pic::kCommandPort:
    case Pic::kDataPort:
        pic_.write(port, value);
        break;
    case Keyboard::kDataPort:
    case Keyboard::kControlPort:
        keyboard_.write_port(port, value);
        break;
    case Vga::kDacReadIndex:
    case Vga::kDacWriteIndex:
    case Vga::kDacData:
        vga_.write_port(port, value);
        break;
    case kPostPort:
        post_code_ = value;
        for (PostCodeObserver* o : post_observers_) o->post_code(*this, value);
        break;
    default:
        break;
    }
}

std::uint8_t Machine::port_in(std::uint16_t port) {
    advance(config_.costs.port_access);
    std::uint8_t value = bus_read(port);
    if (port_trace_) port_trace_({false, port, value, now_});
    bool main_flow = interrupt_depth_ == 0;
    if (port == Vga::kInputStatus) {
        bool repeated = value == last_status_;
        bool rising = (value & 0x08) && !(last_status_ & 0x08);
        last_status_ = value;
        if (rising) {
            ++retraces_observed_;
            for (DisplayObserver* o : display_observers_) o->retrace_observed(*this, retraces_observed_);
        }
        if (main_flow) {
            note_busy();
            if (repeated) idle_jump(Vga::next_status_change(now_));
        }
    } else if (port == Keyboard::kDataPort) {
        if (main_flow) {
            bool repeated = value == last_keyboard_read_;
            note_idle();
            if (repeated && keyboard_.idle()) idle_jump(kNever);
        }
        last_keyboard_read_ = value;
    } else if (main_flow) {
        note_busy();
    }
    return value;
}

void Machine::port_out(std::uint16_t port, std::uint8_t value) {
    if (interrupt_depth_ == 0) note_busy();
    if (port_trace_) port_trace_({true, port, value, now_});
    bus_write(port, value);
    advance(config_.costs.port_access);
}

// ---------------------------------------------------------------- memory

void Machine::poke(FarPtr p, std::uint8_t value) {
    std::uint32_t linear = p.linear();
    *memory_.at(linear) = value;
    if (Memory::is_display(linear)) {
        if (interrupt_depth_ == 0) note_busy();
        advance(config_.costs.display_byte);
    }
}

std::span<std::uint8_t> Machine::block_write(FarPtr p, std::size_t n) {
    if (p.offset + n > 0x10000) throw std::logic_error("block runs past its segment");
    std::uint32_t linear = p.linear();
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

// ---------------------------------------------------------------- BIOS

void Machine::bios_set_mode(std::uint8_t mode) {
    note_busy();
    ++mode_sets_;
    if (mode == 0x13) vga_.set_mode(Vga::Mode::Graphics320x200, memory_);
    else if (mode == 0x03) vga_.set_mode(Vga::Mode::Text80x25, memory_);
}

void Machine::bios_wait(std::uint32_t microseconds) {
    note_busy();
    advance(static_cast<Nanoseconds>(microseconds) * kMicrosecond);
}

void Machine::bios_teletype(std::uint8_t ch) {
    if (vga_.mode() != Vga::Mode::Text80x25) return;
    std::uint8_t* text = memory_.at(Memory::kTextBase);
    int row = vga_.cursor_row(), col = vga_.cursor_column();
    switch (ch) {
    case '\r':
        col = 0;
        break;
    case '\n':
        ++row;
        break;
    case 0x07:
        break;
    case 0x08:
        if (col > 0) --col;
        break;
    default:
        // The character goes into display memory like any single byte.
        poke({0xB800, static_cast<std::uint16_t>(2 * (row * Vga::kTextColumns + col))}, ch);
        if (++col == Vga::kTextColumns) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row == Vga::kTextRows) {
        constexpr int kRowBytes = 2 * Vga::kTextColumns;
        std::copy(text + kRowBytes, text + kRowBytes * Vga::kTextRows, text);
        for (int i = 0; i < kRowBytes; i += 2) {
            text[kRowBytes * (Vga::kTextRows - 1) + i] = ' ';
            text[kRowBytes * (Vga::kTextRows - 1) + i + 1] = 0x07;
        }
        row = Vga::kTextRows - 1;
    }
    vga_.set_cursor(row, col);
}

// ---------------------------------------------------------------- DOS and the run-time

void Machine::console_write(std::span<const std::uint8_t> bytes) {
    note_busy();
    for (std::uint8_t ch : bytes) bios_teletype(ch);
    if (console_sink_) console_sink_(bytes);
}

void Machine::halt(int code) {
    // Termination runs in the program's own flow from here on, with interrupts enabled,
    // and takes each exit procedure off the pointer before calling it.
    interrupt_depth_ = 0;
    interrupts_enabled_ = true;
    note_busy();
    while (exit_proc_) {
        NativeRoutine proc = exit_proc_;
        exit_proc_ = nullptr;
        proc();
    }
    throw ProgramEnd{code};
}

void Machine::run_time_error(int code, CodeSite where) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "Runtime error %d at %04X:%04X.\r\n", code,
                          code_segment_of(where.file), where.line & 0xFFFF);
    console_write({reinterpret_cast<const std::uint8_t*>(line), static_cast<std::size_t>(n)});
    halt(code);
}

FarPtr Machine::heap_allocate(std::uint32_t bytes, CodeSite where) {
    std::optional<FarPtr> block = heap_.allocate(bytes);
    if (!block) run_time_error(203, where);
    return *block;
}

MachineScope::MachineScope(Machine& machine) : previous_(g_current) { g_current = &machine; }
MachineScope::~MachineScope() { g_current = previous_; }

int run_program(Machine& machine, NativeRoutine entry) {
    MachineScope scope(machine);
    try {
        entry();
        machine.halt(0);
    } catch (const ProgramEnd& end) {
        return end.code;
    }
}

} // namespace machine

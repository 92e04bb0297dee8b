#pragma once
// The PC as the demo program sees it: the CPU's port and memory access, the BIOS and DOS
// interrupts, and the run-time library. Every call goes to the current machine; the ones a
// program makes millions of times are inline.
#include "machine/far_ptr.h"
#include "machine/machine.h"

#include <cstdint>
#include <span>
#include <string_view>

// --- CPU
std::uint8_t port_in(std::uint16_t port);
inline void port_out(std::uint16_t port, std::uint8_t value) {
    machine::current_machine().port_out(port, value);
}
// A run of writes, one after the other, each as port_out would make it.
inline void port_out_run(std::span<const machine::PortWrite> writes) {
    machine::current_machine().port_out_run(writes);
}
// The two bytes of a 16-bit value, low first, as an 8-bit port takes them one after the other.
constexpr std::uint8_t low_byte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
constexpr std::uint8_t high_byte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}
void cli();
void sti();
// One pass of a busy-wait that polls memory.
void cpu_pause();

// --- memory
namespace machine::detail {
inline Cell* memory() {
    if (!current_memory) [[unlikely]]
        no_current_machine();
    return current_memory;
}
} // namespace machine::detail
inline std::uint8_t peek(FarPtr p) {
    return static_cast<std::uint8_t>(machine::detail::memory()[p.linear()]);
}
inline void poke(FarPtr p, std::uint8_t value) {
    std::uint32_t linear = p.linear();
    machine::detail::memory()[linear] = machine::Cell{value};
    if (machine::Memory::is_display(linear)) machine::current_machine().display_byte_written();
}
// A block of memory for a bulk operation; writes into display memory are charged here.
std::span<std::uint8_t> block_write(FarPtr p, std::size_t n);
std::span<const std::uint8_t> block_read(FarPtr p, std::size_t n);
// Single-byte writes in bulk: up to display_bytes_free() bytes may be stored through
// display_bytes(), then charged with display_bytes_written(n) as n pokes would have been.
inline std::uint64_t display_bytes_free() {
    return machine::current_machine().display_bytes_free();
}
inline void display_bytes_written(std::uint64_t n) {
    machine::current_machine().display_bytes_written(n);
}
inline std::uint8_t* display_bytes(FarPtr p) {
    return reinterpret_cast<std::uint8_t*>(machine::detail::memory() + p.linear());
}

// --- code addresses: what an interrupt vector or a pointer to a routine holds
using NativeRoutine = void (*)();
FarPtr code_address(NativeRoutine routine);

// --- video BIOS, interrupt 10h
void int10_set_mode(std::uint8_t mode);        // AH = 00h
FarPtr int10_font_address(std::uint8_t which); // AX = 1130h, BH = which; ES:BP
// --- system BIOS, interrupt 15h
void int15_wait(std::uint32_t microseconds); // AH = 86h, CX:DX

// --- DOS, interrupt 21h
struct DosResult {
    std::uint16_t value = 0; // AX on success
    std::uint16_t error = 0; // DOS error number when the carry flag is set
};
void int21_write_console(std::span<const std::uint8_t> bytes);              // AH = 40h, handle 1
DosResult int21_open(std::string_view name, std::uint8_t access);           // AH = 3Dh
DosResult int21_read(std::uint16_t handle, std::span<std::uint8_t> buffer); // AH = 3Fh
std::uint16_t int21_close(std::uint16_t handle);                            // AH = 3Eh
FarPtr int21_get_vector(std::uint8_t n);                                    // AH = 35h
void int21_set_vector(std::uint8_t n, FarPtr handler);                      // AH = 25h
FarPtr program_environment();                                               // PSP:2Ch

// --- the run-time library; an error reports the address of the call that failed
FarPtr heap_alloc(std::uint16_t bytes, CodeSite where = {});
void heap_free(FarPtr block, std::uint16_t bytes);
// Linear address just past the heap block that holds p, or 0 when p is in no heap block.
std::uint32_t heap_block_end(FarPtr p);
NativeRoutine& exit_proc();
[[noreturn]] void halt(std::uint8_t code);
[[noreturn]] void run_time_error(std::uint8_t code, CodeSite where = {});

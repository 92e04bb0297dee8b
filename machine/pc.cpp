/*
 * Forwards the program's processor, BIOS, DOS and run-time calls to whichever machine is current.
 * Apart from the fixed font address, each function looks that machine up anew, so the MachineScope
 * in force decides where a call lands; without a current machine the lookup ends in
 * no_current_machine. No state is kept here.
 */
#include "machine/pc.h"

#include "machine/machine.h"

using machine::current_machine;

std::uint8_t port_in(std::uint16_t port) {
    return current_machine().port_in(port);
}
void cli() {
    current_machine().cli();
}
void sti() {
    current_machine().sti();
}
void cpu_pause() {
    current_machine().cpu_pause();
}

std::span<std::uint8_t> block_write(FarPtr p, std::size_t n) {
    return current_machine().block_write(p, n);
}
std::span<const std::uint8_t> block_read(FarPtr p, std::size_t n) {
    return current_machine().block_read(p, n);
}

FarPtr code_address(NativeRoutine routine) {
    return current_machine().code_address(routine);
}

void int10_set_mode(std::uint8_t mode) {
    current_machine().bios().set_mode(mode);
}
FarPtr int10_font_address(std::uint8_t which) {
    // Only the 8 x 14 set is in this ROM; other requests get it too.
    (void)which;
    // This is a constant, so it can be asked for even while no machine is current.
    return machine::Machine::kFont8x14;
}
void int15_wait(std::uint32_t microseconds) {
    current_machine().bios().wait(microseconds);
}

void int21_write_console(std::span<const std::uint8_t> bytes) {
    current_machine().dos().console_write(bytes);
}
DosResult int21_open(std::string_view name, std::uint8_t access) {
    // Only the low two bits of access select the mode; 42h, for example, opens as 2.
    auto r = current_machine().dos().files().open(
        name, static_cast<machine::DosFiles::Access>(access & 3));
    return {r.value, r.error};
}
DosResult int21_read(std::uint16_t handle, std::span<std::uint8_t> buffer) {
    auto r = current_machine().dos().files().read(handle, buffer);
    return {r.value, r.error};
}
std::uint16_t int21_close(std::uint16_t handle) {
    return current_machine().dos().files().close(handle);
}
FarPtr int21_get_vector(std::uint8_t n) {
    return current_machine().dos().get_vector(n);
}
void int21_set_vector(std::uint8_t n, FarPtr handler) {
    current_machine().dos().set_vector(n, handler);
}
FarPtr program_environment() {
    return current_machine().dos().environment();
}

FarPtr heap_alloc(std::uint16_t bytes, CodeSite where) {
    return current_machine().dos().heap_allocate(bytes, where);
}
void heap_free(FarPtr block, std::uint16_t bytes) {
    current_machine().dos().heap().release(block, bytes);
}
std::uint32_t heap_block_end(FarPtr p) {
    return current_machine().dos().heap().block_end(p.linear());
}
// The result is a reference into the machine's RunTime, so assigning to it installs an exit
// procedure. Halting clears the pointer before each call, so a procedure that installs another one
// extends the chain.
NativeRoutine& exit_proc() {
    return current_machine().run_time().exit_proc();
}
// Never returns: once the exit chain has run, ProgramEnd is thrown through the program's own
// frames, and a catch-all handler there would stop it.
void halt(std::uint8_t code) {
    current_machine().run_time().halt(code);
}
void run_time_error(std::uint8_t code, CodeSite where) {
    current_machine().run_time().error(code, where);
}

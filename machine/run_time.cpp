#include "machine/run_time.h"

#include "machine/machine.h"

#include <cstdio>
#include <string_view>

namespace machine {

FarPtr RunTime::address_of(CodeSite where) {
    std::string_view file = where.file;
    auto slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::uint32_t h = 2166136261u; // FNV-1a: a stable segment per source unit
    for (char c : file) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return {static_cast<std::uint16_t>(h & 0x03FF), static_cast<std::uint16_t>(where.line)};
}

void RunTime::halt(int code) {
    // Termination runs in the program's own flow from here on, with interrupts enabled,
    // and takes each exit procedure off the pointer before calling it.
    machine_.leave_interrupts();
    while (exit_proc_) {
        NativeRoutine proc = exit_proc_;
        exit_proc_ = nullptr;
        proc();
    }
    throw ProgramEnd{code};
}

void RunTime::error(int code, CodeSite where) {
    FarPtr at = address_of(where);
    char line[64];
    int n = std::snprintf(line, sizeof line, "Runtime error %d at %04X:%04X.\r\n", code, at.segment,
                          at.offset);
    machine_.dos().console_write(
        {reinterpret_cast<const std::uint8_t*>(line), static_cast<std::size_t>(n)});
    halt(code);
}

} // namespace machine

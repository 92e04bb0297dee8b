#pragma once
#include "machine/dos_files.h"
#include "machine/far_ptr.h"
#include "machine/heap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace machine {

class Machine;
struct MachineConfig;

// DOS as the program sees it: the environment block (COMSPEC, PATH and the BLASTER that
// AUTOEXEC would set for the card), interrupt vectors in the table at 0000:0000, console
// output (through the BIOS teletype, and mirrored to the host), the files of one host
// directory as the current directory, and the program's heap in conventional memory.
class Dos {
  public:
    static constexpr std::uint16_t kEnvironmentSegment = 0x0800;
    static constexpr std::uint16_t kHeapSegment = 0x1000;

    Dos(Machine& machine, const MachineConfig& config);
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Writes the environment block as the program's loader leaves it.
    void build_environment(const MachineConfig& config);
    FarPtr environment() const { return {kEnvironmentSegment, 0}; }

    FarPtr get_vector(std::uint8_t n) const;
    void set_vector(std::uint8_t n, FarPtr handler);

    void console_write(std::span<const std::uint8_t> bytes);
    void set_console_sink(std::function<void(std::span<const std::uint8_t>)> sink) {
        console_sink_ = std::move(sink);
    }

    DosFiles& files() { return files_; }
    Heap& heap() { return heap_; }
    const Heap& heap() const { return heap_; }
    // A failed allocation is run-time error 203 at `where`.
    FarPtr heap_allocate(std::uint32_t bytes, CodeSite where);

  private:
    Machine& machine_;
    DosFiles files_;
    Heap heap_;
    std::function<void(std::span<const std::uint8_t>)> console_sink_;
};

} // namespace machine

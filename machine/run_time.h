#pragma once
#include "machine/far_ptr.h"

#include <cstdint>

namespace machine {

class Machine;
using NativeRoutine = void (*)();

// How a program run ends: halt() unwinds to run_program with this.
struct ProgramEnd {
    int code;
};

// The program's run-time library: the exit procedure pointer and the chain that termination
// runs through it, halt, and the run-time error with its one-line report.
//
// A run-time error names the code address of the call that failed. Each call site in the
// program's source has one of its own, the same in every run: the segment comes from the
// source file's name, the offset from the line.
class RunTime {
  public:
    explicit RunTime(Machine& machine) : machine_(machine) {}
    RunTime(const RunTime&) = delete;
    RunTime& operator=(const RunTime&) = delete;

    NativeRoutine& exit_proc() { return exit_proc_; }
    // Runs the exit chain, then unwinds to the machine's entry with `code`.
    [[noreturn]] void halt(int code);
    // "Runtime error N at SSSS:OOOO." on the console, then halt(N).
    [[noreturn]] void error(int code, CodeSite where);
    static FarPtr address_of(CodeSite where);

  private:
    Machine& machine_;
    NativeRoutine exit_proc_ = nullptr;
};

} // namespace machine

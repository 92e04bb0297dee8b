#pragma once
// Runs a program as a user would from a shell: its own standard output and error captured,
// standard input from /dev/null, and optionally a signal sent once its output shows a text.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct CommandResult {
    int exit_code = -1; // -1 when it was ended by a signal
    int end_signal = 0; // the signal that ended it, if one did
    bool timed_out = false;
    std::string out, err;
};

struct CommandOptions {
    std::filesystem::path cwd; // empty: this process's
    // When the standard output or error first contains `signal_when`, `signal` goes to the
    // program (empty: at once, as soon as it runs).
    int signal = 0;
    std::string signal_when;
    // Or once a hidden file (a capture being written) appears in `cwd`, of at least this many
    // bytes.
    bool signal_when_staged = false;
    std::uintmax_t staged_bytes = 0;
    // And this one right after it (0: none): two signals of a kind would merge into one while
    // pending, two kinds never do.
    int then_signal = 0;
    // SIGPIPE is not sent: the reading end of standard output is closed instead, as when
    // `| head` has read its fill.
    // A hung program is killed after this; the result says so.
    std::chrono::seconds limit{120};
};

CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options = {});

// What a shell command line writes to its standard output, as `$(...)` takes it (its errors
// go where the line sends them).
std::string shell_output(const std::string& command);
// Whether the shell finds a program of that name.
bool on_path(const std::string& program);

// The programs the build made.
std::filesystem::path globz_program();
std::filesystem::path pak_program();

} // namespace test_support

#pragma once
#include "machine/observers.h"

#include <array>
#include <csignal>
#include <string>

namespace host {

// Thrown out of a run that a signal interrupted; Session::run then completes the captures for
// what ran and says so here ("t.txt holds the run up to 12.5 s"; empty: nothing to say).
struct Interrupted {
    std::string captures;
};

// The signals that end a run, for a scope, for runs nobody watches (headless, --record):
// SIGINT, SIGTERM and SIGHUP (a closed terminal) are noted, and blocking calls return with
// EINTR so that they can look; so is a closed standard output (SIGPIPE is ignored and the
// console mirror notes the failed write). A second one, or SIGQUIT, ends globz at once, as the
// system's default would, but first removes every hidden capture file (AbruptEnd).
class InterruptSignals {
  public:
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    static bool raised();
    // Throws Interrupted once a signal came.
    static void check();
    // Standard output has gone (EPIPE): the run ends as on SIGTERM.
    static void output_closed();
    // What ended the last interrupted run, for its one line: "interrupted", "hung up" or
    // "standard output closed".
    static std::string last_reason();

  private:
    static constexpr std::array<int, 5> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    std::array<struct sigaction, kSignals.size()> old_{};
};

// Ends a run at the next monitor frame (70 times a virtual second, whatever the program does)
// after a signal that InterruptSignals caught; every Session has one.
class InterruptAtFrame : public machine::DisplayObserver {
  public:
    void frame_started(const machine::Machine&, std::uint64_t) override {
        if (enabled) InterruptSignals::check();
    }
    bool enabled = true;
};

} // namespace host

#pragma once
#include "machine/observers.h"

#include <csignal>
#include <string>

namespace host {

// Thrown out of a run that a signal interrupted; Session::run then completes the captures for
// what ran and says so here ("t.txt holds the run up to 12.5 s"; empty: nothing to say).
struct Interrupted {
    std::string captures;
};

// SIGINT and SIGTERM for a scope, for runs nobody watches (headless, --record): the first one
// is noted, and blocking calls return with EINTR so that they can look; a second one acts as
// the system's default would, so that Ctrl+C always ends globz.
class InterruptSignals {
  public:
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    static bool raised();
    // Throws Interrupted once a signal came.
    static void check();

  private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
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

/*
 * One process-wide flag holds the latest signal's number; constructing a StopSignals clears it and
 * swaps in the handlers, destruction puts the former ones back but leaves the flag.
 */
#include "host/player/stop_signals.h"

namespace host {

namespace {

// Written by the signal handler, read by the player between frames.
volatile std::sig_atomic_t g_stop_signal = 0;

void note_stop_signal(int signal) {
    g_stop_signal = signal;
}

void install(int signal, struct sigaction& old) {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    // The reset is per signal: SIGTERM after SIGINT is still noted.
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, &old);
}

} // namespace

StopSignals::StopSignals() {
    // Cleared before installing, or a signal arriving in between would be lost.
    g_stop_signal = 0;
    install(SIGINT, old_int_);
    install(SIGTERM, old_term_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
}

bool StopSignals::raised() const {
    return g_stop_signal != 0;
}

bool StopSignals::noted() {
    return g_stop_signal != 0;
}

int StopSignals::signal() const {
    return g_stop_signal;
}

} // namespace host

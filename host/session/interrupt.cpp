#include "host/session/interrupt.h"

namespace host {

namespace {

// Written by the signal handler, read between frames.
volatile std::sig_atomic_t g_interrupted = 0;

void note_interrupt(int) {
    g_interrupted = 1;
}

void install(int signal, struct sigaction& old) {
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // and no SA_RESTART: a wait on ffmpeg must see it
    sigaction(signal, &action, &old);
}

} // namespace

InterruptSignals::InterruptSignals() {
    g_interrupted = 0;
    install(SIGINT, old_int_);
    install(SIGTERM, old_term_);
}

InterruptSignals::~InterruptSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    g_interrupted = 0; // outside the scope nothing is interrupted
}

bool InterruptSignals::raised() {
    return g_interrupted != 0;
}

void InterruptSignals::check() {
    if (raised()) throw Interrupted{};
}

} // namespace host

#include "host/session/interrupt.h"

#include "host/image/abrupt_end.h"

namespace host {

namespace {

// Written by the signal handler, read between frames. The last one is kept past the scope
// for the message.
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_last = 0;
// What each signal did before the scope, for the one that ends globz at once.
std::array<struct sigaction, NSIG> g_before{};

void end_at_once(int signal) {
    AbruptEnd::clean_up_at_once();
    const struct sigaction& before = g_before[static_cast<std::size_t>(signal)];
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
        !(before.sa_flags & SA_SIGINFO)) {
        before.sa_handler(signal); // e.g. the terminal's, which puts the terminal back
    }
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
}

void note_signal(int signal) {
    if (signal == SIGQUIT || g_interrupted) {
        end_at_once(signal);
        return;
    }
    g_interrupted = signal;
    g_last = signal;
}

} // namespace

InterruptSignals::InterruptSignals() {
    g_interrupted = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction action {};
        // SIGPIPE is ignored: a failed write says it, and the console mirror's means the end.
        action.sa_handler = kSignals[i] == SIGPIPE ? SIG_IGN : note_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // and no SA_RESTART: a wait on ffmpeg must see it
        sigaction(kSignals[i], &action, &old_[i]);
        g_before[static_cast<std::size_t>(kSignals[i])] = old_[i];
    }
}

InterruptSignals::~InterruptSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
    g_interrupted = 0; // outside the scope nothing is interrupted
}

bool InterruptSignals::raised() {
    return g_interrupted != 0;
}

void InterruptSignals::check() {
    if (raised()) throw Interrupted{};
}

void InterruptSignals::output_closed() {
    if (g_interrupted) return;
    g_interrupted = SIGPIPE;
    g_last = SIGPIPE;
}

std::string InterruptSignals::last_reason() {
    switch (g_last) {
    case SIGHUP:
        return "hung up";
    case SIGPIPE:
        return "standard output closed";
    default:
        return "interrupted";
    }
}

} // namespace host

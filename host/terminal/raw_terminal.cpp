#include "host/terminal/raw_terminal.h"

#include "host/image/abrupt_end.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

struct termios g_saved;
struct termios g_raw;
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_suspended = 0; // stopped by Ctrl+Z, the terminal put back
volatile std::sig_atomic_t g_continued = 0; // back from a stop: redraw everything
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void fatal_signal(int sig) {
    RawTerminal::restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Ctrl+Z: the shell gets its terminal back as it was, then the process stops as usual.
void stop_signal(int) {
    int saved_errno = errno;
    if (g_active) {
        RawTerminal::restore();
        g_suspended = 1;
    }
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    std::raise(SIGTSTP); // stopped here until fg or bg
    install(SIGTSTP, stop_signal);
    errno = saved_errno;
}

// fg: raw mode and the alternate screen again.
void continue_signal(int) {
    int saved_errno = errno;
    if (g_suspended) {
        g_suspended = 0;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw);
        write_all(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
        g_active = 1;
    }
    g_continued = 1;
    errno = saved_errno;
}

} // namespace

void RawTerminal::restore() {
    if (!g_active) return;
    g_active = 0;
    write_all(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
}

RawTerminal::RawTerminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw std::runtime_error("not a terminal");
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0)
        throw std::runtime_error("cannot read the terminal's settings");
    struct termios& raw = g_raw;
    raw = g_saved;
    // Keys one by one and unechoed; Ctrl+C still raises SIGINT so it ends the run as usual.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
        throw std::runtime_error("cannot set raw mode");
    g_active = 1;
    std::atexit(restore);
    AbruptEnd::set_restore(restore); // a second Ctrl+C ends globz at once
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGHUP})
        std::signal(sig, fatal_signal);
    install(SIGTSTP, stop_signal);
    install(SIGCONT, continue_signal);
    write(kEnter);
}

RawTerminal::~RawTerminal() {
    AbruptEnd::set_restore(nullptr);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    g_suspended = 0;
    restore();
}

bool RawTerminal::continued() {
    if (!g_continued) return false;
    g_continued = 0;
    return true;
}

std::string_view RawTerminal::read_available() {
    ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
    return n > 0 ? std::string_view(buffer_, static_cast<std::size_t>(n)) : std::string_view();
}

void RawTerminal::write(std::string_view bytes) {
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

bool RawTerminal::size(int& columns, int& rows) {
    struct winsize ws {};
    int c = 80, r = 24;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        c = ws.ws_col;
        r = ws.ws_row;
    }
    bool changed = c != columns_ || r != rows_;
    columns_ = columns = c;
    rows_ = rows = r;
    return changed;
}

} // namespace host

#include "host/terminal/raw_terminal.h"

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
volatile std::sig_atomic_t g_active = 0;
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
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
    struct termios raw = g_saved;
    // Keys one by one and unechoed; Ctrl+C still raises SIGINT so it ends the run as usual.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
        throw std::runtime_error("cannot set raw mode");
    g_active = 1;
    std::atexit(restore);
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGHUP})
        std::signal(sig, fatal_signal);
    write("\x1b[?1049h\x1b[?25l\x1b[2J");
}

RawTerminal::~RawTerminal() {
    restore();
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

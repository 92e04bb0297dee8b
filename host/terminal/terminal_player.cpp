#include "host/terminal/terminal_player.h"

#include "host/session/console_text.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace host {

namespace {

TerminalCanvas::Colours colours_from_environment() {
    const char* ct = std::getenv("COLORTERM");
    if (ct && (std::strstr(ct, "truecolor") || std::strstr(ct, "24bit")))
        return TerminalCanvas::Colours::TrueColour;
    return TerminalCanvas::Colours::Palette256;
}

} // namespace

bool terminal_available() {
    const char* term = std::getenv("TERM");
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term && std::strcmp(term, "dumb") != 0;
}

TerminalPlayer::TerminalPlayer(Session& session, RawTerminal& terminal, AudioOutput* audio,
                               const StopSignals& signals, WallClock& clock,
                               TerminalCanvas::Colours colours)
    : session_(session), terminal_(terminal), audio_(audio), signals_(signals), clock_(clock),
      pacer_(clock), canvas_(80, 24, colours), text_(colours) {
    session_.keys().set_auto_enter(false); // a person is at the keyboard
}

void TerminalPlayer::frame_started(const machine::Machine& m, std::uint64_t frame) {
    if (closing_) return; // nobody is watching: run the shut-down out as fast as it goes
    pacer_.wait_for(m.now());
    if (audio_) audio_->play_until(session_.audio_time(m.now()));
    take_keys();
    if (signals_.raised()) begin_close();
    if (closing_) return;

    WallClock::TimePoint now = clock_.now();
    if (now < next_draw_) {
        ++dropped_;
        return;
    }
    draw(m, frame);
    // Measured, not guessed: the next picture waits as long as this one took to go out.
    WallClock::TimePoint done = clock_.now();
    next_draw_ = done + (done - now);
    ++drawn_;
}

void TerminalPlayer::draw(const machine::Machine& m, std::uint64_t frame) {
    int columns = 0, rows = 0;
    bool resized = terminal_.size(columns, rows);
    machine::Vga::Mode mode = m.vga().mode();
    if (resized || shown_mode_ != mode) {
        canvas_.resize(columns, rows);
        text_.resize(columns, rows);
        shown_mode_ = mode;
        terminal_.write("\x1b[0m\x1b[2J");
    }
    std::string out;
    if (mode == machine::Vga::Mode::Text80x25) {
        auto cells = m.memory().text().first(80 * 25 * 2);
        out = text_.draw(cells, m.vga().cursor_row(), m.vga().cursor_column());
        out += (frame / 16) % 2 == 0 ? "\x1b[?25h" : "\x1b[?25l";
    } else {
        m.vga().render(m.memory(), frame, picture_);
        out = canvas_.draw(picture_);
        out += "\x1b[?25l";
    }
    terminal_.write(out);
}

void TerminalPlayer::take_keys() {
    auto now = TerminalKeyDecoder::Clock::now();
    std::vector<KeyCode> typed = keys_.feed(terminal_.read_available(), now);
    for (const KeyCode& k : keys_.poll(now)) typed.push_back(k);
    for (const KeyCode& k : typed) session_.keys().tap(k);
}

// As when the window closes: the same shut-down as Escape, and every later wait on the
// keyboard answered, since nobody is left to press Enter.
void TerminalPlayer::begin_close() {
    if (closing_) return;
    closing_ = true;
    if (audio_) {
        session_.remove_audio_sink(*audio_);
        audio_->close();
    }
    session_.keys().end_unattended();
}

int run_in_terminal(const Options& options) {
    Session session(options);
    // The console goes to the terminal's own screen; what the program wrote is shown again
    // on the normal screen once the terminal is put back.
    std::string console;
    session.machine().set_console_sink(
        [&console, text = ConsoleMirrorText(session.machine(), options.console)](
            std::span<const std::uint8_t> bytes) mutable { console += text.convert(bytes); });
    std::unique_ptr<AudioOutput> audio = AudioOutput::open(std::cerr);
    if (audio) session.add_audio_sink(*audio);

    int code = 0;
    {
        RawTerminal terminal;
        StopSignals signals;
        SteadyWallClock clock;
        TerminalPlayer player(session, terminal, audio.get(), signals, clock,
                              colours_from_environment());
        session.seek().add_display_observer(player); // unseen until the scene of --start-at
        session.person_at_keyboard();
        code = session.run();
        if (audio) session.remove_audio_sink(*audio);
    }
    std::fwrite(console.data(), 1, console.size(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return code;
}

} // namespace host

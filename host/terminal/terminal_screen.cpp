#include "host/terminal/terminal_screen.h"
#include "host/image/png_writer.h"

#include "host/audio/desktop_audio.h"
#include "host/inspector/panel_text.h"
#include "host/player/stop_signals.h"

#include <algorithm>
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

// The display as the terminal shows it, to tell when it changed.
std::string osd_text(const OsdState& osd) {
    if (!osd.visible) return {};
    std::string text = osd_line(osd);
    if (osd.help)
        for (const std::string& l : help_lines()) text.append("\n").append(l);
    return text;
}

} // namespace

bool terminal_available() {
    const char* term = std::getenv("TERM");
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term && std::strcmp(term, "dumb") != 0;
}

TerminalScreen::TerminalScreen(RawTerminal& terminal, WallClock& clock,
                               TerminalCanvas::Colours colours, bool inspector)
    : terminal_(terminal), clock_(clock), canvas_(80, 24, colours), text_(colours),
      inspector_open_(inspector) {}

namespace {
// Columns the text form takes right of the picture, where the terminal has that many more.
constexpr int kPanelColumns = 44;
constexpr int kPictureColumnsBeside = 80;
} // namespace

std::string TerminalScreen::panel(const machine::Machine& m, int columns, int rows) {
    bool beside = columns >= kPictureColumnsBeside + kPanelColumns;
    int left = beside ? columns - kPanelColumns + 1 : 1;
    int width = beside ? kPanelColumns : std::min(columns, kPanelColumns);
    std::vector<std::string> lines = inspector::panel_text(inspector_.view(m), width);
    std::string out = "\x1b"
                      "7";
    for (int i = 0; i < static_cast<int>(lines.size()) && i < rows; ++i) {
        out += "\x1b[" + std::to_string(i + 1) + ";" + std::to_string(left) + "H\x1b[0m";
        out += lines[static_cast<std::size_t>(i)];
        // The plain lines are padded, so that what they cover is covered whole.
        if (lines[static_cast<std::size_t>(i)].find('\x1b') == std::string::npos)
            out.append(static_cast<std::size_t>(std::max(
                           0, width - static_cast<int>(lines[static_cast<std::size_t>(i)].size()))),
                       ' ');
        out += "\x1b[0m";
    }
    return out + "\x1b"
                 "8";
}

void TerminalScreen::frame(const machine::Machine& m, std::uint64_t frame, const OsdState& osd,
                           bool now) {
    // Back from Ctrl+Z: the shell has drawn on the screen meanwhile.
    if (terminal_.continued()) {
        redraw_all_ = true;
        now = true;
    }
    inspector_.observe_frame(m, frame);
    if (inspector_open_ != inspector_shown_) now = true;
    WallClock::TimePoint start = clock_.now();
    std::string text = osd_text(osd);
    bool osd_changed = text != shown_osd_;
    if (!now && start < next_draw_) return;
    // Paused, nothing changes but the display: no need to draw at every poll.
    if (!now && !osd_changed && drawn_ > 0 && m.now() == last_time_) return;
    last_time_ = m.now();
    draw(m, frame, osd);
    shown_osd_ = std::move(text);
    // Measured, not guessed: the next picture waits as long as this one took to go out.
    WallClock::TimePoint done = clock_.now();
    next_draw_ = done + (done - start);
    ++drawn_;
}

void TerminalScreen::draw(const machine::Machine& m, std::uint64_t frame, const OsdState& osd) {
    int columns = 0, rows = 0;
    bool resized = terminal_.size(columns, rows);
    machine::Vga::Mode mode = m.vga().mode();
    // The display's lines cover part of the picture: when they go or get shorter, that part
    // comes back.
    const std::string text = osd_text(osd);
    bool osd_gone = !shown_osd_.empty() && text != shown_osd_ &&
                    (text.size() < shown_osd_.size() ||
                     std::count(text.begin(), text.end(), '\n') !=
                         std::count(shown_osd_.begin(), shown_osd_.end(), '\n'));
    bool panel_changed = inspector_open_ != inspector_shown_;
    if (resized || shown_mode_ != mode || redraw_all_ || osd_gone || panel_changed) {
        // The picture keeps the left of a wide terminal while the panel is open.
        int picture_columns = inspector_open_ && columns >= kPictureColumnsBeside + kPanelColumns
                                  ? columns - kPanelColumns
                                  : columns;
        canvas_.resize(picture_columns, rows);
        text_.resize(picture_columns, rows);
        inspector_shown_ = inspector_open_;
        shown_mode_ = mode;
        redraw_all_ = false;
        terminal_.write("\x1b[0m\x1b[2J");
    }
    std::string out;
    if (mode == machine::Vga::Mode::Text80x25) {
        auto cells = m.memory().text().first(80 * 25 * 2);
        out = text_.draw(cells, m.vga().cursor_row(), m.vga().cursor_column());
    } else {
        m.vga().render(m.memory(), frame, picture_);
        out = canvas_.draw(picture_);
    }
    if (osd.visible) {
        // Over the picture's first rows (on the text screen its last, below the report), in
        // the terminal's own colours inverted; the cursor goes back to where the program's
        // text screen has it. Written again after every picture, so whatever the picture
        // changed under it is covered again; what it hid comes back with the full redraw
        // once it goes.
        std::vector<std::string> lines{osd_line(osd)};
        if (osd.help)
            for (std::string& l : help_lines()) lines.push_back(std::move(l));
        const bool at_bottom = mode == machine::Vga::Mode::Text80x25;
        const int first_row =
            at_bottom ? std::max(1, rows - static_cast<int>(lines.size()) + 1) : 1;
        out.append("\x1b"
                   "7");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = " " + lines[i] + " ";
            if (static_cast<int>(line.size()) > columns)
                line.resize(static_cast<std::size_t>(std::max(columns, 0)));
            out.append("\x1b[" + std::to_string(first_row + static_cast<int>(i)) + ";1H\x1b[0;7m")
                .append(line)
                .append("\x1b[0m");
        }
        out.append("\x1b"
                   "8");
    }
    if (inspector_open_) out += panel(m, columns, rows);
    if (mode == machine::Vga::Mode::Text80x25)
        out += (frame / 16) % 2 == 0 ? "\x1b[?25h" : "\x1b[?25l";
    else
        out += "\x1b[?25l";
    terminal_.write(out);
}

void TerminalScreen::take_input(Player& player) {
    auto now = TerminalKeyDecoder::Clock::now();
    std::vector<KeyCode> typed = keys_.feed(terminal_.read_available(), now);
    for (const KeyCode& k : keys_.poll(now)) typed.push_back(k);
    for (const KeyCode& k : typed) {
        if (!k.extended && k.make == 0x3C) { // F2: the inspector's text form
            inspector_open_ = !inspector_open_;
            continue;
        }
        player.key(k, KeyAction::Tap);
    }
}

int run_in_terminal(const Options& run, const PlayerSettings& player_settings,
                    const TerminalOptions& options) {
    // The console goes to the terminal's own screen; what the program wrote is shown again
    // on the normal screen once the terminal is put back.
    std::string console;
    std::unique_ptr<AudioDevice> audio = open_desktop_audio(std::cerr);
    int code = 0;
    {
        RawTerminal terminal;
        StopSignals signals;
        SteadyWallClock clock;
        TerminalScreen screen(terminal, clock, colours_from_environment(), options.inspector);
        Player player(run, player_settings, screen, clock, audio.get(), &signals,
                      [&console](std::string_view text) { console += text; });
        player.set_picture_writer(write_png);
        code = player.run();
    }
    std::fwrite(console.data(), 1, console.size(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return code;
}

} // namespace host

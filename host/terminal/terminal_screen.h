#pragma once
#include "host/inspector/inspector_view.h"
#include "host/player/pacer.h"
#include "host/player/player.h"
#include "host/terminal/raw_terminal.h"
#include "host/terminal/terminal_canvas.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_options.h"
#include "host/terminal/terminal_text.h"

#include <optional>
#include <string>

namespace host {

// A character terminal as the player's screen: takes the keys typed (the controls, the rest
// for the emulated keyboard) and redraws what changed, as often as the terminal keeps up (a
// frame is dropped when the last drawing took longer), with the on-screen display as a line
// of text over the picture.
class TerminalScreen : public Screen {
  public:
    TerminalScreen(RawTerminal& terminal, WallClock& clock, TerminalCanvas::Colours colours,
                   bool inspector = false);

    void take_input(Player& player) override;
    void frame(const machine::Machine& m, std::uint64_t frame, const OsdState& osd,
               bool now) override;

  private:
    void draw(const machine::Machine& m, std::uint64_t frame, const OsdState& osd);
    // The inspector's text form, right of the picture when the terminal is wide, else over it.
    std::string panel(const machine::Machine& m, int columns, int rows);

    RawTerminal& terminal_;
    WallClock& clock_;
    TerminalCanvas canvas_;
    TerminalTextScreen text_;
    TerminalKeyDecoder keys_;
    machine::Image picture_;
    std::optional<machine::Vga::Mode> shown_mode_;
    std::string shown_osd_;
    inspector::Inspector inspector_; // F2 opens its text form
    bool inspector_open_ = false;
    bool inspector_shown_ = false;
    bool redraw_all_ = false;
    machine::Nanoseconds last_time_ = -1; // of the picture drawn last
    WallClock::TimePoint next_draw_{};
    std::uint64_t drawn_ = 0;
};

// Plays the program in the terminal on standard input and output. Returns its exit code.
int run_in_terminal(const Options& run, const PlayerSettings& player,
                    const TerminalOptions& options);

// Whether standard input and output are a terminal that can show the demo.
bool terminal_available();

} // namespace host

#pragma once
#include "host/audio/audio_output.h"
#include "host/player/pacer.h"
#include "host/player/picture_inputs.h"
#include "host/player/stop_signals.h"
#include "host/session/session.h"
#include "host/terminal/raw_terminal.h"
#include "host/terminal/terminal_canvas.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_text.h"

namespace host {

// Drives a character terminal from the machine's monitor: at each 70 Hz frame it lets the
// wall clock catch up, plays the card's output, takes the keys typed and redraws what changed,
// as often as the terminal keeps up (a frame is dropped when the last drawing took longer).
class TerminalPlayer : public machine::DisplayObserver {
  public:
    TerminalPlayer(Session& session, RawTerminal& terminal, AudioOutput* audio,
                   const StopSignals& signals, WallClock& clock, TerminalCanvas::Colours colours);

    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    std::uint64_t frames_drawn() const { return drawn_; }
    std::uint64_t frames_dropped() const { return dropped_; }

  private:
    void take_keys();
    void draw(const machine::Machine& m, std::uint64_t frame);
    void begin_close();

    Session& session_;
    RawTerminal& terminal_;
    AudioOutput* audio_;
    const StopSignals& signals_;
    WallClock& clock_;
    Pacer pacer_;
    TerminalCanvas canvas_;
    TerminalTextScreen text_;
    TerminalKeyDecoder keys_;
    machine::Image picture_;
    std::optional<machine::Vga::Mode> shown_mode_;
    WallClock::TimePoint next_draw_{};
    bool closing_ = false;
    std::uint64_t drawn_ = 0;
    std::uint64_t dropped_ = 0;
};

// Plays the program in the terminal on standard input and output. Returns its exit code.
int run_in_terminal(const Options& options);

// Whether standard input and output are a terminal that can show the demo.
bool terminal_available();

} // namespace host

#pragma once
#include "host/audio/audio_output.h"
#include "host/player/pacer.h"
#include "host/player/picture_inputs.h"
#include "host/player/stop_signals.h"
#include "host/session/options.h"
#include "host/session/session.h"
#include "host/window/window.h"
#include "host/window/window_screenshots.h"

#include <array>
#include <ostream>
#include <vector>

namespace host {

// Drives the window from the machine's monitor: at each 70 Hz frame it lets the wall clock
// catch up, hands the card's output to the audio device, takes the host's events and shows
// the latest picture when the display is ready for one.
class WindowPlayer : public machine::DisplayObserver {
  public:
    WindowPlayer(Session& session, Window& window, AudioOutput* audio, const Options& options,
                 const StopSignals& signals, WallClock& clock, std::ostream& console);

    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;

    bool closing() const { return closing_; }

  private:
    void take_events();
    void key_event(const SDL_KeyboardEvent& event);
    // Renders the picture when it may have changed, and presents it if it did (or the window
    // wants drawing again); `screenshot` renders and saves it whatever.
    void show(const machine::Machine& m, std::uint64_t frame, bool screenshot);
    void begin_close();

    Session& session_;
    Window& window_;
    AudioOutput* audio_;
    const StopSignals& signals_;
    WallClock& clock_;
    Pacer pacer_;
    PresentSchedule schedule_;
    ScreenshotFolder screenshots_;
    std::vector<std::uint64_t> shot_retraces_;
    std::vector<machine::Nanoseconds> shot_times_; // ascending
    std::size_t next_shot_time_ = 0;
    bool screenshot_requested_ = false;
    bool closing_ = false;
    std::array<bool, SDL_NUM_SCANCODES> host_key_down_{}; // swallow the release too
    PictureInputs inputs_;
    machine::Image picture_;
};

} // namespace host

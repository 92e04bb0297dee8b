#pragma once
#include "host/audio_output.h"
#include "host/options.h"
#include "host/pacer.h"
#include "host/session.h"
#include "host/window.h"
#include "host/window_screenshots.h"

#include <array>
#include <csignal>
#include <ostream>
#include <vector>

namespace host {

// SIGINT and SIGTERM for a scope: the first one is noted (the run then ends through the
// shut-down), a second one acts as the system's default would.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool raised() const;

  private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

// What the monitor's picture is made of: display memory, the colour table, the cursor and its
// blink phase (16 frames on, 16 off). Rendering again is only worth it when one of them changed.
class PictureInputs {
  public:
    bool changed(const machine::Machine& m, std::uint64_t frame);

  private:
    std::vector<std::uint8_t> last_;
    std::vector<std::uint8_t> now_;
};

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

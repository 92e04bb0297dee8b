#pragma once
#include "host/inspector/inspector_view.h"
#include "host/player/pacer.h"
#include "host/player/picture_inputs.h"
#include "host/player/player.h"
#include "host/window/window.h"
#include "host/window/window_options.h"
#include "host/window/window_screenshots.h"

#include <array>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace host {

// The window as the player's screen: takes the desktop's events (the controls, keys for the
// emulated keyboard, fullscreen, F12 screenshots, closing) and shows the latest picture with
// the on-screen display when the display is ready for one.
class WindowScreen : public Screen {
  public:
    WindowScreen(Window& window, const WindowOptions& options, WallClock& clock,
                 std::ostream& notices);

    void take_input(Player& player) override;
    void frame(const machine::Machine& m, std::uint64_t frame, const OsdState& osd,
               bool now) override;
    void retrace(const machine::Machine& m, std::uint64_t n) override;
    // Hidden at once; a window whose display has gone is left alone (SDL would wait on it).
    void closing() override {
        if (!window_.lost()) window_.hide();
    }

    // Screenshots that could not be saved (each said in its line).
    int screenshots_failed() const { return screenshots_.failed(); }

  private:
    void key_event(Player& player, const SDL_KeyboardEvent& event);
    void pointer_moved(int x, int y);
    void mouse_event(Player& player, const SDL_Event& event);
    // Renders the picture when it or the display may have changed and presents it if it did
    // (or the window wants drawing again); `screenshot` renders and saves it whatever.
    void show(const machine::Machine& m, std::uint64_t frame, const OsdState& osd, bool force,
              bool screenshot);

    Window& window_;
    WallClock& clock_;
    PresentSchedule schedule_;
    ScreenshotFolder screenshots_;
    std::vector<std::uint64_t> shot_retraces_;
    std::vector<machine::Nanoseconds> shot_times_; // ascending
    std::size_t next_shot_time_ = 0;
    bool screenshot_requested_ = false;
    bool native_screenshots_ = false; // the 320 x 200 picture itself, not the window's
    Player* player_ = nullptr;        // for the notes of F9, F10 and F12
    int titled_scene_ = -1;
    std::array<bool, SDL_NUM_SCANCODES> host_key_down_{}; // swallow the release too
    PictureInputs inputs_;
    machine::Image picture_;
    // The inspector's panel (F2): followed every frame, drawn while open.
    inspector::Inspector inspector_;
    inspector::InspectorView view_;
    machine::Image panel_;
    static constexpr std::chrono::milliseconds kPanelPeriod{33};
    WallClock::TimePoint panel_drawn_at_{};
    bool inspector_open_ = false;
    bool panel_dirty_ = false;
    std::optional<int> pointed_entry_; // the palette entry under the pointer
    std::string shown_osd_;            // the display's text on the picture shown, "" for none
    OsdState osd_;
    machine::Nanoseconds shown_time_ = -1;
    std::uint64_t shown_frame_ = 0;
};

} // namespace host

#include "host/window/window_player.h"

#include "host/window/sdl_keys.h"

#include <algorithm>
#include <utility>

namespace host {

WindowPlayer::WindowPlayer(Session& session, Window& window, AudioOutput* audio,
                           const Options& options, const StopSignals& signals, WallClock& clock,
                           std::ostream& console)
    : session_(session), window_(window), audio_(audio), signals_(signals), clock_(clock),
      pacer_(clock), schedule_(window.refresh_hz()), screenshots_(options.screenshots, console) {
    for (const Moment& m : options.screenshot_at) {
        if (m.at_retrace)
            shot_retraces_.push_back(m.at_retrace);
        else
            shot_times_.push_back(m.time);
    }
    std::sort(shot_times_.begin(), shot_times_.end());
    // A person is at the keyboard; the script of --keys still plays.
    session_.keys().set_auto_enter(false);
    SDL_StopTextInput();
}

void WindowPlayer::frame_started(const machine::Machine& m, std::uint64_t frame) {
    if (closing_) return; // nobody is watching: run the shut-down out as fast as it goes
    pacer_.wait_for(m.now());
    if (audio_) audio_->play_until(session_.audio_time(m.now()));
    take_events();
    if (!closing_ && signals_.raised()) begin_close();
    if (closing_) return;

    bool screenshot = std::exchange(screenshot_requested_, false);
    for (; next_shot_time_ < shot_times_.size() && shot_times_[next_shot_time_] <= m.now();
         ++next_shot_time_)
        screenshot = true;
    WallClock::TimePoint now = clock_.now();
    if (screenshot || schedule_.due(now) || window_.needs_present()) {
        show(m, frame, screenshot);
        schedule_.presented(now);
    }
}

void WindowPlayer::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    if (closing_ ||
        std::find(shot_retraces_.begin(), shot_retraces_.end(), n) == shot_retraces_.end())
        return;
    show(m, machine::Vga::frame_at(m.now()), true);
}

void WindowPlayer::show(const machine::Machine& m, std::uint64_t frame, bool screenshot) {
    if (inputs_.changed(m, frame) || screenshot) {
        m.vga().render(m.memory(), frame, picture_);
        window_.show(picture_);
    }
    if (screenshot) screenshots_.save(window_.capture(), m.retraces_observed(), frame);
    if (window_.needs_present()) window_.present();
}

void WindowPlayer::take_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            begin_close();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                begin_close();
            } else {
                window_.window_event(event.window);
                if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_MOVED)
                    schedule_.set_refresh(window_.refresh_hz());
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(event.key);
            break;
        default:
            break;
        }
        if (closing_) return;
    }
}

void WindowPlayer::key_event(const SDL_KeyboardEvent& event) {
    SDL_Scancode key = event.keysym.scancode;
    if (key < 0 || key >= SDL_NUM_SCANCODES) return;
    bool down = event.type == SDL_KEYDOWN;
    if (!down && host_key_down_[key]) {
        host_key_down_[key] = false;
        return;
    }
    if (down) {
        bool alt = (event.keysym.mod & KMOD_ALT) != 0;
        bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
        if (key == SDL_SCANCODE_F11 || (alt && enter)) {
            host_key_down_[key] = true;
            if (!event.repeat) window_.toggle_fullscreen();
            return;
        }
        if (key == SDL_SCANCODE_F12) {
            host_key_down_[key] = true;
            if (!event.repeat) screenshot_requested_ = true;
            return;
        }
        if (host_key_down_[key]) return; // a host key's auto-repeat
    }
    // Auto-repeat sends the make code again, as a PC keyboard's typematic does.
    std::vector<std::uint8_t> bytes = set1_scan_codes(key, down);
    if (!bytes.empty()) session_.machine().keyboard().send(bytes);
}

// Nobody is left to press Enter: end through the same shut-down as Escape, and answer every
// later wait on the keyboard (the final one included) with Escape and Enter.
void WindowPlayer::begin_close() {
    if (closing_) return;
    closing_ = true;
    window_.hide();
    if (audio_) {
        session_.remove_audio_sink(*audio_);
        audio_->close();
    }
    session_.keys().end_unattended();
}

} // namespace host

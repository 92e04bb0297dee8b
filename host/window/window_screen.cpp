#include "host/window/window_screen.h"

#include "host/inspector/panel_drawer.h"
#include "host/player/osd_picture.h"
#include "host/session/scene_names.h"
#include "host/window/sdl_keys.h"

#include <algorithm>
#include <utility>

namespace host {

namespace {

// The key a PC keyboard would send for this one, as the controls know keys.
std::optional<KeyCode> pc_key(SDL_Scancode key) {
    std::vector<std::uint8_t> bytes = set1_scan_codes(key, true);
    if (bytes.empty()) return std::nullopt;
    bool extended = bytes[0] == 0xE0;
    if (extended && bytes.size() != 2) return std::nullopt;
    return KeyCode{extended, static_cast<std::uint8_t>(bytes[extended ? 1 : 0] & 0x7F)};
}

} // namespace

WindowScreen::WindowScreen(Window& window, const WindowOptions& options, WallClock& clock,
                           std::ostream& notices)
    : window_(window), clock_(clock), schedule_(window.refresh_hz()),
      screenshots_(options.screenshots, notices), native_screenshots_(options.screenshot_native),
      inspector_open_(options.inspector), panel_dirty_(options.inspector) {
    for (const Moment& m : options.screenshot_at) {
        if (m.is_retrace())
            shot_retraces_.push_back(m.at_retrace);
        else
            shot_times_.push_back(m.time);
    }
    std::sort(shot_times_.begin(), shot_times_.end());
    SDL_StopTextInput();
}

void WindowScreen::frame(const machine::Machine& m, std::uint64_t frame, const OsdState& osd,
                         bool now) {
    inspector_.observe_frame(m, frame);
    bool screenshot = std::exchange(screenshot_requested_, false);
    for (; next_shot_time_ < shot_times_.size() && shot_times_[next_shot_time_] <= m.now();
         ++next_shot_time_)
        screenshot = true;
    WallClock::TimePoint wall = clock_.now();
    if (now || screenshot || schedule_.due(wall) || window_.needs_present() || panel_dirty_) {
        show(m, frame, osd, now, screenshot);
        schedule_.presented(wall);
    }
}

void WindowScreen::retrace(const machine::Machine& m, std::uint64_t n) {
    if (std::find(shot_retraces_.begin(), shot_retraces_.end(), n) == shot_retraces_.end()) return;
    show(m, machine::Vga::frame_at(m.now()), osd_, true, true);
}

void WindowScreen::show(const machine::Machine& m, std::uint64_t frame, const OsdState& osd,
                        bool force, bool screenshot) {
    osd_ = osd;
    std::string text = osd.visible ? osd_line(osd) : std::string();
    // Paused, the same moment comes again and again: nothing of it can have changed.
    bool same_moment = m.now() == shown_time_ && frame == shown_frame_;
    shown_time_ = m.now();
    shown_frame_ = frame;
    bool changed = !same_moment && inputs_.changed(m, frame);
    // The panel first, so that a screenshot of the window has it. It follows about 30 times
    // a second while playing (it costs more to draw than the picture); a pause, a step or a
    // screenshot has it at once.
    WallClock::TimePoint wall = clock_.now();
    bool panel_due = !same_moment && wall - panel_drawn_at_ >= kPanelPeriod;
    if (inspector_open_ && (panel_due || force || screenshot || panel_dirty_)) {
        panel_drawn_at_ = wall;
        picture::Rect area = window_.panel_placement().panel;
        inspector_.fill(m, view_, pointed_entry_);
        inspector::draw_panel(view_, panel_, inspector::panel_scale(area.w, area.h));
        window_.show_panel(&panel_);
    } else if (!inspector_open_) {
        window_.show_panel(nullptr);
    }
    panel_dirty_ = false;
    if (changed || force || screenshot || text != shown_osd_) {
        m.vga().render(m.memory(), frame, picture_);
        // A screenshot is of the picture, as a video player's: without the display over it.
        if (screenshot) {
            std::optional<std::filesystem::path> saved;
            if (native_screenshots_) {
                saved = screenshots_.save(picture_, m.retraces_observed(), frame);
            } else {
                window_.show(picture_);
                saved = screenshots_.save(window_.capture(), m.retraces_observed(), frame);
            }
            if (saved && player_) player_->show_note("saved " + saved->filename().string());
        }
        draw_osd(picture_, osd, m.vga().mode() == machine::Vga::Mode::Text80x25);
        window_.show(picture_);
        shown_osd_ = std::move(text);
    }
    // The title names the scene: "globz - 3 credits".
    if (osd.scene != titled_scene_) {
        titled_scene_ = osd.scene;
        std::string title = Window::kTitle;
        if (osd.scene >= 1)
            title.append(" - ")
                .append(std::to_string(osd.scene))
                .append(" ")
                .append(scene_name(osd.scene));
        window_.set_title(title);
    }
    if (window_.needs_present()) window_.present();
}

void WindowScreen::take_input(Player& player) {
    player_ = &player;
    SDL_Event event;
    while (!player.closing() && SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            player.close();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                player.close();
            } else {
                window_.window_event(event.window);
                if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_MOVED)
                    schedule_.set_refresh(window_.refresh_hz());
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(player, event.key);
            break;
        case SDL_MOUSEMOTION:
            pointer_moved(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:
            mouse_event(player, event);
            break;
        default:
            break;
        }
    }
    if (window_.lost()) player.close();
}

// The pointer picks the palette entry whose components the panel shows.
void WindowScreen::pointer_moved(int x, int y) {
    if (!inspector_open_ || panel_.width <= 0) return;
    picture::Rect r = window_.panel_placement().panel;
    if (r.w <= 0 || r.h <= 0) return;
    // Window points to the panel image's pixels (the panel may be shown smaller).
    int px = (x - r.x) * panel_.width / r.w, py = (y - r.y) * panel_.height / r.h;
    int scale = panel_.width / inspector::kPanelWidth;
    std::optional<int> entry =
        x >= r.x && y >= r.y ? inspector::palette_entry_at(px, py, scale) : std::nullopt;
    if (entry && entry != pointed_entry_) {
        pointed_entry_ = entry;
        panel_dirty_ = true;
    }
}

void WindowScreen::key_event(Player& player, const SDL_KeyboardEvent& event) {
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
        // How the picture is drawn: F9 cycles the scaling, F10 the CRT look.
        if (key == SDL_SCANCODE_F9 || key == SDL_SCANCODE_F10) {
            host_key_down_[key] = true;
            if (event.repeat) return;
            picture::Look look = window_.look();
            if (key == SDL_SCANCODE_F9)
                look.scaling = picture::next_scaling(look.scaling);
            else
                look.crt = !look.crt;
            window_.set_look(look);
            player.show_note(key == SDL_SCANCODE_F9
                                 ? "scaling " + std::string(picture::scaling_name(look.scaling))
                                 : std::string(look.crt ? "crt look on" : "crt look off"));
            return;
        }
        if (key == SDL_SCANCODE_F2) {
            host_key_down_[key] = true;
            if (!event.repeat) {
                inspector_open_ = !inspector_open_;
                panel_dirty_ = true;
            }
            return;
        }
        if (key == SDL_SCANCODE_F12) {
            host_key_down_[key] = true;
            if (!event.repeat) screenshot_requested_ = true;
            return;
        }
        if (host_key_down_[key]) return; // a host key's auto-repeat
    }
    // The player decides what a key does; with Ctrl, Alt or the logo key held it is the
    // program's alone.
    bool modified = (event.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
    std::optional<KeyCode> pc = pc_key(key);
    if (pc && !modified) {
        player.key(*pc, !down ? KeyAction::Up : event.repeat ? KeyAction::Repeat : KeyAction::Down);
        return;
    }
    player.send_keys(set1_scan_codes(key, down));
}

// A click on the picture answers the prompt when the program waits for a key, and otherwise
// pauses or plays; a double click (its first click paused, the second plays on) toggles full
// screen; the wheel seeks 5 s.
void WindowScreen::mouse_event(Player& player, const SDL_Event& event) {
    if (event.type == SDL_MOUSEWHEEL) {
        int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (y != 0) player.control(y > 0 ? Control::Forward5s : Control::Back5s);
        return;
    }
    if (event.button.button != SDL_BUTTON_LEFT) return;
    const picture::Rect r = window_.picture_rect();
    const int x = event.button.x, y = event.button.y;
    if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) return;
    if (player.at_prompt()) {
        if (event.button.clicks == 1) player.tap(*key_by_name("enter"));
        return;
    }
    if (event.button.clicks == 2) window_.toggle_fullscreen();
    player.set_paused(!player.paused());
}

} // namespace host

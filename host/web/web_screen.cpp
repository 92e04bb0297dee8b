#include "host/web/web_screen.h"

#include "host/inspector/panel_drawer.h"
#include "host/session/captures.h"
#include "host/session/keys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace host::web {

namespace {

using namespace std::chrono_literals;

// At full speed the browser gets its turn (input, the picture) this often: each turn draws a
// frame of the page (style, layout, paint and commit, 5 to 7 ms in headless chromium, with or
// without a new picture), so at 10 a second the run loses less to them than at 20 (a whole
// run a tenth faster) and input is still answered within a tenth of a second.
constexpr auto kTurnEvery = 100ms;

// The page's buttons send these by number (page.js, Control).
static_assert(static_cast<int>(Control::Pause) == 0 && static_cast<int>(Control::Mute) == 12);

} // namespace

// --- the clock

WallClock::TimePoint PageClock::now() {
    if (full_speed_ && asks_since_reading_ < kAsksPerReading) {
        ++asks_since_reading_;
        return last_reading_;
    }
    asks_since_reading_ = 0;
    std::chrono::duration<double, std::milli> ms(page_now_ms());
    last_reading_ = TimePoint(std::chrono::duration_cast<TimePoint::duration>(ms));
    return last_reading_;
}

void PageClock::sleep_until(TimePoint t) {
    // Paused or waiting at a prompt, the player only looks at its input now and then: no
    // display frames for that.
    bool held = player_ && ((player_->paused() && !player_->stepping()) || player_->at_prompt());
    if (held) {
        turn_coming();
        wait_ms(
            std::chrono::duration<double, std::milli>(std::max(t - now(), TimePoint::duration(1ms)))
                .count());
        read_afresh();
        return;
    }
    if (full_speed_) {
        if (now() - last_turn_ >= kTurnEvery) {
            turn_coming();
            yield_to_browser();
            read_afresh();
            last_turn_ = now();
        }
        return;
    }
    turn_coming();
    do {
        wait_display_frame();
    } while (now() < t);
}

// --- sound

void PageAudio::queue(std::span<const std::int16_t> samples) {
    if (!closed_) play_samples(samples);
}

std::optional<std::size_t> PageAudio::queued() const {
    int n = queued_samples();
    if (n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

void PageAudio::close() {
    closed_ = true;
    clear_samples();
}

// --- the screen

void PageScreen::take_input(Player& player) {
    for (PageInput input = next_input(); input.kind != PageInput::Kind::None;
         input = next_input()) {
        switch (input.kind) {
        case PageInput::Kind::Key:
            key(player, input);
            break;
        case PageInput::Kind::SetPaused:
            player.set_paused(input.a != 0);
            break;
        case PageInput::Kind::Control:
            if (input.a >= 0 && input.a <= static_cast<int>(Control::Help))
                player.control(static_cast<Control>(input.a));
            break;
        case PageInput::Kind::SeekTo:
            player.seek({SeekTarget::Kind::Time, 0, input.a * machine::kMillisecond, 0});
            break;
        case PageInput::Kind::SetVolume:
            player.set_volume(input.a);
            break;
        case PageInput::Kind::Step:
            player.step(input.a);
            break;
        case PageInput::Kind::SetMuted:
            player.set_muted(input.a != 0);
            break;
        case PageInput::Kind::SetSpeed:
            player.set_speed(input.a / 100.0);
            break;
        case PageInput::Kind::SetDisplay:
            player.set_display(input.a != 0);
            break;
        case PageInput::Kind::SeekRetrace:
            player.seek({SeekTarget::Kind::Retrace,
                         static_cast<std::uint64_t>(std::max(input.a, 0)), 0, 0});
            break;
        case PageInput::Kind::SeekScene:
            player.seek({SeekTarget::Kind::Scene, 0, 0, input.a});
            break;
        case PageInput::Kind::None:
            break;
        }
    }
}

// The page sends every key as the PC keyboard would; the player decides what it does.
void PageScreen::key(Player& player, const PageInput& input) {
    KeyCode pc{(input.a & 0x100) != 0, static_cast<std::uint8_t>(input.a & 0x7F)};
    bool down = (input.b & 1) != 0;
    bool repeat = (input.b & 2) != 0;
    if (!pc.extended && pc.make == 0x3C) { // F2: the inspector's panel
        if (down && !repeat) inspector_open_ = !inspector_open_;
        return;
    }
    player.key(pc, !down ? KeyAction::Up : repeat ? KeyAction::Repeat : KeyAction::Down);
}

void PageScreen::frame(const machine::Machine& m, std::uint64_t frame, const OsdState& osd,
                       bool now) {
    // At full speed a picture is only worth making when the browser is about to show it.
    WallClock::TimePoint wall = clock_.now();
    bool due = !settings_.full_speed || now || wall - last_shown_ >= kTurnEvery;
    if (due && (inputs_.changed(m, frame) || now)) {
        m.vga().render_indexed(m.memory(), frame, indexed_);
        rgba_.resize(indexed_.index.size() * 4);
        std::uint8_t* out = rgba_.data();
        for (std::uint8_t i : indexed_.index) {
            const std::uint8_t* c = &indexed_.colours[3 * static_cast<std::size_t>(i)];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            out[3] = 0xFF;
            out += 4;
        }
        show_picture(rgba_, indexed_.width, indexed_.height);
        last_shown_ = wall;
    }
    inspector_.observe_frame(m, frame);
    show_inspector(m, now);
    report(m, osd);
}

// About 30 times a second while playing; at once when paused, stepped or just opened.
void PageScreen::show_inspector(const machine::Machine& m, bool now) {
    if (!inspector_open_) {
        if (inspector_shown_) hide_panel();
        inspector_shown_ = false;
        return;
    }
    WallClock::TimePoint wall = clock_.now();
    if (inspector_shown_ && !now && wall - panel_drawn_at_ < std::chrono::milliseconds(33)) return;
    panel_drawn_at_ = wall;
    inspector_.fill(m, view_);
    inspector::draw_panel(view_, panel_, 1);
    panel_rgba_.resize(static_cast<std::size_t>(panel_.width) * panel_.height * 4);
    const std::uint8_t* rgb = panel_.rgb.data();
    for (std::size_t i = 0; i < panel_rgba_.size(); i += 4, rgb += 3) {
        panel_rgba_[i] = rgb[0];
        panel_rgba_[i + 1] = rgb[1];
        panel_rgba_[i + 2] = rgb[2];
        panel_rgba_[i + 3] = 0xFF;
    }
    show_panel(panel_rgba_, panel_.width, panel_.height);
    inspector_shown_ = true;
}

void PageScreen::retrace(const machine::Machine& m, std::uint64_t n) {
    last_retrace_ = std::max(last_retrace_, n);
    if (settings_.trace) show_trace_line(host::trace_line(m, n));
    // A pause asked at a retrace holds at this very one, with its picture.
    if (n == settings_.pause_at && player_) player_->set_paused(true);
}

// A long seek replays for a second or so: the bar shows how far it has come, and the browser
// gets its turn meanwhile (input is queued in the page and taken after the landing).
void PageScreen::seeking(double done) {
    flush_status();
    report_seek_progress(done);
    yield_to_browser();
}

void PageScreen::report(const machine::Machine& m, const OsdState& osd) {
    PageStatus status;
    status.retrace = osd.retrace;
    status.scene = osd.scene;
    status.text_mode = m.vga().mode() == machine::Vga::Mode::Text80x25;
    machine::Nanoseconds t = std::clamp<machine::Nanoseconds>(osd.time, 0, osd.length);
    // Back on the text screen after the scenes (the shut-down report, also after Escape)
    // their time stands where they ended.
    if (!status.text_mode || osd.scene != 0 || !player_ || !player_->ended())
        scenes_over_at_.reset();
    else if (!scenes_over_at_)
        scenes_over_at_ = t;
    if (scenes_over_at_) t = *scenes_over_at_;
    status.demo_ms = static_cast<double>(t) / 1e6;
    status.length_ms = static_cast<double>(osd.length) / 1e6;
    status.paused = osd.paused;
    status.volume = osd.volume;
    status.muted = osd.muted;
    status.speed = osd.speed;
    status.at_prompt = player_ && player_->at_prompt();
    // At full speed the player reports every frame, many between two of the browser's turns,
    // and the page sees only the last: a report that only moves the time waits for the turn.
    if (settings_.full_speed && sent_) {
        PageStatus moved = *sent_;
        moved.retrace = status.retrace;
        moved.demo_ms = status.demo_ms;
        if (moved == status) {
            held_ = status;
            return;
        }
    }
    held_.reset();
    sent_ = status;
    report_status(status);
}

void PageScreen::flush_status() {
    if (!held_) return;
    sent_ = *held_;
    held_.reset();
    report_status(*sent_);
}

} // namespace host::web

/*
 * Runs the program in a Session and attaches itself as display observer, POST code observer and
 * audio sink, so the work here is done in callbacks made while session.run() executes. Each
 * frame_started takes the page's input, completes a seek that has arrived, then hurries on unseen,
 * holds in a pause, or paces the machine against the page's clock with picture and sound. A
 * backward seek throws Restart out of the callbacks; run() catches it and replays in a fresh
 * Session, with seeking_ carrying the target across. session_ points at that Session only while it
 * runs.
 */
#include "host/web/web_player.h"

#include "host/session/captures.h"
#include "host/session/console_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace host::web {

namespace {

// Behind the page's clock by more than this, the lag is written off: the demo slows down
// rather than racing (and skipping pictures) to catch up, as the window does.
constexpr double kMaxLagMs = 40;
// Unpaced work (a seek, the full-speed mode) gives the browser its turn this often.
constexpr double kYieldEveryMs = 30;

} // namespace

WebPlayer::WebPlayer(WebSettings settings) : settings_(std::move(settings)) {}

Options WebPlayer::session_options(bool first_run) const {
    Options options;
    options.headless = true;
    options.dir = "/data";
    // A replay gets neither the scripted keys nor start_at: its destination is the target in
    // seeking_.
    if (first_run) {
        options.keys = settings_.keys;
        options.start_at = settings_.start_at;
    }
    return options;
}

int WebPlayer::run() {
    bool first_run = true;
    for (;;) {
        Session session(session_options(first_run));
        begin_run(session, first_run);
        try {
            int code = session.run();
            // Cleared before the last report, which therefore tests session_ for null; the machine
            // itself lives until this pass of the loop ends.
            session_ = nullptr;
            stop_sound();
            report(session.machine());
            return code;
        } catch (const Restart& restart) {
            // Must be set before the next begin_run, which reads it to decide who answers the
            // prompts. paused_ is left alone, so a pause outlasts the replay.
            seeking_ = restart.target;
            first_run = false;
        }
        session_ = nullptr;
    }
}

void WebPlayer::begin_run(Session& session, bool first_run) {
    session_ = &session;
    machine::Machine& m = session.machine();
    m.add_display_observer(*this);
    m.add_post_code_observer(*this);
    session.add_audio_sink(*this);
    // Only the first run is traced, so replays don't print their retraces again.
    if (settings_.trace && first_run) session.seek().add_display_observer(trace_);
    m.set_console_sink([text = ConsoleText(m)](std::span<const std::uint8_t> bytes) mutable {
        std::string shown = text.convert(bytes);
        console_output({reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size()});
    });
    // A person is at the keyboard, except on the way to where a seek or start-at goes.
    if (seeking_)
        session.keys().set_auto_enter(true);
    else
        session.person_at_keyboard();
    // Times of the old run mean nothing on the new machine's clock, so the scene origin, the
    // pacing origin and the resampler all go.
    first_scene_at_.reset();
    scene_ = 0;
    scenes_over_ = false;
    paced_ = false;
    stop_sound();
}

// Stays 0 until the first scene starts, so callers that must tell "not started" from "just
// started" test first_scene_at_ as well.
machine::Nanoseconds WebPlayer::demo_time(const machine::Machine& m) const {
    return first_scene_at_ ? m.now() - *first_scene_at_ : 0;
}

bool WebPlayer::unseen() const {
    return seeking_.has_value() || !session_->seek().reached();
}

void WebPlayer::post_code(const machine::Machine& m, std::uint8_t code) {
    // The first code 1 fixes the origin and later ones don't move it: with code 1 at 2 s, a
    // machine time of 30 s is demo time 28 s. A code 0 before that origin is ignored.
    if (code == 1 && !first_scene_at_) first_scene_at_ = m.now();
    if (code >= 1 && code <= kSceneCount) scene_ = code;
    if (code == 0 && first_scene_at_ && !scenes_over_) end_scenes(m);
}

void WebPlayer::end_scenes(const machine::Machine& m) {
    scenes_over_ = true;
    scenes_over_at_ = demo_time(m);
    scene_ = 0;
}

void WebPlayer::output_level(machine::Nanoseconds time, std::uint8_t sample) {
    // Remembered even with no resampler, so that start_sound can begin from the level in force
    // instead of waiting for the next change.
    level_ = sample;
    if (resampler_) resampler_->level(time - sound_origin_, sample);
}

void WebPlayer::start_sound(machine::Nanoseconds at) {
    int rate = audio_rate();
    // Without a rate no resampler is made, and pace() tries again at its next frame.
    if (rate <= 0 || settings_.full_speed) return;
    resampler_.emplace(rate);
    sound_origin_ = at;
    resampler_->level(0, level_);
}

void WebPlayer::frame_started(const machine::Machine& m, std::uint64_t frame) {
    // Escape ends the scenes without a word on the POST port: the text screen says it.
    if (first_scene_at_ && !scenes_over_ && m.vga().mode() == machine::Vga::Mode::Text80x25)
        end_scenes(m);
    take_inputs(m);
    // Time targets land here, on the first frame at or past the target; retrace targets land in
    // retrace_observed. demo_time is 0 before the first scene, so without the first_scene_at_ test
    // a target of 0 would land too early.
    if (seeking_ && seeking_->retrace == 0 && first_scene_at_ &&
        demo_time(m) >= seeking_->demo_time)
        land(m);
    if (unseen()) return keep_page_responsive(m, frame);
    hold_while_paused(m, frame);
    if (unseen()) return; // a seek asked for while paused
    if (settings_.full_speed) return keep_page_responsive(m, frame);
    pace(m, frame);
}

void WebPlayer::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    // Worked out before land() clears seeking_, so passing pause_at on the way to a seek's target
    // doesn't pause.
    bool pause_here = n == settings_.pause_at && session_->seek().reached() && !seeking_;
    if (seeking_ && seeking_->retrace != 0 && n >= seeking_->retrace) {
        land(m);
        pause_here = true;
    }
    if (!pause_here) return;
    paused_ = true;
    std::uint64_t frame = machine::Vga::frame_at(m.now());
    show(m, frame);
    hold_while_paused(m, frame);
}

void WebPlayer::take_inputs(const machine::Machine& m) {
    for (PageInput input = next_input(); input.kind != PageInput::Kind::None; input = next_input())
        control(m, input);
}

void WebPlayer::control(const machine::Machine& m, const PageInput& input) {
    using Kind = PageInput::Kind;
    // Keys and pausing are handled ahead of the check on scenes_over_, so the closing report can
    // still be answered.
    if (input.kind == Kind::Key) {
        // Bit 8 is the extended flag and the low byte the make code: 0x148 gives extended 0x48.
        KeyCode key{(input.a & 0x100) != 0, static_cast<std::uint8_t>(input.a & 0xFF)};
        if (input.b)
            session_->keys().press(key);
        else
            session_->keys().release(key);
        return;
    }
    if (input.kind == Kind::TogglePause || input.kind == Kind::SetPaused) {
        bool pause = input.kind == Kind::TogglePause ? !paused_ : input.a != 0;
        if (pause == paused_) return;
        paused_ = pause;
        if (paused_) stop_sound();
        // Makes pace() take a new origin. With the old one, the first frame after a 5 s pause
        // would count as 5000 ms late and go unshown.
        paced_ = false;
        return;
    }
    // Once the scenes are over (the shut-down report), the controls do nothing; nor do
    // they before the program has shown anything.
    if (scenes_over_ || !session_->seek().reached()) return;
    const auto& starts = settings_.scene_starts;
    machine::Nanoseconds now = demo_time(m);
    switch (input.kind) {
    case Kind::Step:
        if (!paused_) return;
        if (input.a > 0)
            seek(m, {0, m.retraces_observed() + 1});
        else if (m.retraces_observed() > 1)
            seek(m, {0, m.retraces_observed() - 1});
        return;
    case Kind::SeekBy:
        return seek(m, {now + input.a * machine::kMillisecond, 0});
    case Kind::SeekTo:
        return seek(m, {input.a * machine::kMillisecond, 0});
    case Kind::Scene: {
        int scene = scene_ == 0 ? 1 : scene_;
        // -2 means the first scene, other values are relative: -1 in scene 3 gives 2, whose start
        // is starts[1]. Stepping on from the last scene does nothing, where the clamp alone would
        // restart it.
        int to = input.a == -2 ? 1 : std::clamp(scene + input.a, 1, kSceneCount);
        if (input.a > 0 && scene_ == kSceneCount) return;
        return seek(m, {starts[static_cast<std::size_t>(to - 1)], 0});
    }
    default:
        return;
    }
}

// Seeks before the first scene go to its start, and after the last scene's start to that.
void WebPlayer::seek(const machine::Machine& m, SeekTarget target) {
    if (target.retrace == 0) {
        target.demo_time =
            std::clamp<machine::Nanoseconds>(target.demo_time, 0, settings_.scene_starts.back());
    }
    // At 20 s, a target of 25 s runs on in this machine and 15 s restarts. A target equal to the
    // present time also restarts; before the first scene every time target is forward.
    bool forward = target.retrace ? target.retrace > m.retraces_observed()
                                  : !first_scene_at_ || target.demo_time > demo_time(m);
    if (!forward) throw Restart{target};
    seeking_ = target;
    stop_sound();
    session_->keys().set_auto_enter(true);
}

void WebPlayer::land(const machine::Machine& m) {
    seeking_.reset();
    session_->keys().set_auto_enter(false);
    // The machine has outrun the page's clock: after 60 s replayed in 2 s, the old origin would
    // make pace() wait 58 s.
    paced_ = false;
    report(m);
}

void WebPlayer::hold_while_paused(const machine::Machine& m, std::uint64_t frame) {
    // take_inputs ends the wait, by unpausing, by a forward seek that sets seeking_, or by a
    // Restart thrown through this loop.
    while (paused_ && !seeking_) {
        show(m, frame);
        report(m);
        wait_display_frame();
        take_inputs(m);
    }
}

void WebPlayer::pace(const machine::Machine& m, std::uint64_t frame) {
    double wall = page_now_ms();
    if (!paced_) {
        paced_ = true;
        origin_wall_ms_ = wall;
        origin_virtual_ = m.now();
    }
    // The sound begins once the page has it (after the first gesture).
    if (!resampler_) start_sound(session_->audio_time(m.now()));
    if (resampler_) {
        samples_.clear();
        // Rendered before the lag is judged, so frames whose picture is skipped still deliver
        // their sound.
        resampler_->render_until(session_->audio_time(m.now()) - sound_origin_, samples_);
        play_samples(samples_);
    }
    // Nanoseconds to milliseconds. With origin 1000 and the machine 50 ms on, the target is 1050:
    // at 1045 the picture is shown and waited on, at 1060 the machine runs on unshown to catch up,
    // at 1100 the origin moves.
    double target = origin_wall_ms_ + static_cast<double>(m.now() - origin_virtual_) / 1e6;
    if (wall - target > kMaxLagMs) {
        origin_wall_ms_ = wall;
        origin_virtual_ = m.now();
        return;
    }
    // Ahead of the page's clock: this is the latest picture there is for the coming
    // display frame.
    if (wall < target) {
        show(m, frame);
        report(m);
        while (page_now_ms() < target && !paused_) wait_display_frame();
    }
}

void WebPlayer::keep_page_responsive(const machine::Machine& m, std::uint64_t frame) {
    double wall = page_now_ms();
    if (wall - last_yield_ms_ < kYieldEveryMs) return;
    if (!unseen()) show(m, frame);
    report(m);
    yield_to_browser();
    // Read after the yield, so the browser's own time doesn't use up the next interval.
    last_yield_ms_ = page_now_ms();
}

void WebPlayer::show(const machine::Machine& m, std::uint64_t frame) {
    m.vga().render_indexed(m.memory(), frame, indexed_);
    rgba_.resize(indexed_.index.size() * 4);
    std::uint8_t* out = rgba_.data();
    for (std::uint8_t i : indexed_.index) {
        // Colours are packed in threes: index 5 starts at byte 15.
        const std::uint8_t* c = &indexed_.colours[3 * static_cast<std::size_t>(i)];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        out[3] = 0xFF;
        out += 4;
    }
    show_picture(rgba_, indexed_.width, indexed_.height);
}

void WebPlayer::report(const machine::Machine& m) {
    PageStatus status;
    status.retrace = m.retraces_observed();
    status.scene = scene_;
    // The time stands still at the end of the scenes while the report waits for Enter.
    status.demo_ms = static_cast<double>(scenes_over_ ? scenes_over_at_ : demo_time(m)) / 1e6;
    status.paused = paused_;
    status.seeking = seeking_.has_value() || (session_ && !session_->seek().reached());
    report_status(status);
}

void WebPlayer::TraceLines::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    // Room for the longest line: 20 digits, two spaces, two 8-digit sums and the terminator make
    // 39.
    char line[48];
    int length = std::snprintf(line, sizeof line, "%llu %08x %08x",
                               static_cast<unsigned long long>(n), picture_crc(m), dac_crc(m));
    trace_line({line, static_cast<std::size_t>(length)});
}

} // namespace host::web

#include "host/player/player.h"

#include "host/player/osd_picture.h"
#include "host/session/scene_names.h"
#include "host/session/start_gate.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace host {

namespace {

constexpr std::array<ControlKey, 18> kControlKeys = {{
    {Control::Pause, "space", "Space", "pause and resume: virtual time stops, the sound stops",
     "pause"},
    {Control::StepForward, "period", ".", "one observed retrace forward, while paused", "step on"},
    {Control::StepBack, "comma", ",", "one observed retrace back, while paused", "step back"},
    {Control::Forward5s, "right", "Right", "5 s forward", "5 s on"},
    {Control::Back5s, "left", "Left", "5 s back", "5 s back"},
    {Control::Forward30s, "up", "Up", "30 s forward", "30 s on"},
    {Control::Back30s, "down", "Down", "30 s back", "30 s back"},
    {Control::NextScene, "pagedown", "Page Down", "the start of the next scene", "next scene"},
    {Control::SceneStart, "pageup", "Page Up",
     "the start of this scene (twice quickly: the one before)", "this scene"},
    {Control::FirstScene, "home", "Home", "the start of the demo (the first scene)", "first scene"},
    {Control::VolumeUp, "0", "0", "volume up by 10%", "louder"},
    {Control::VolumeDown, "9", "9", "volume down by 10%", "softer"},
    {Control::Mute, "m", "m", "mute and unmute", "mute"},
    {Control::Display, "tab", "Tab", "the on-screen display on and off", "display"},
    {Control::Slower, "leftbracket", "[", "slower: 4, 2, 1.5, 1, 0.75, 0.5, 0.25 times", "slower"},
    {Control::Faster, "rightbracket", "]", "faster, up to 4 times", "faster"},
    {Control::NormalSpeed, "backspace", "Backspace", "the normal speed again", "speed 1"},
    {Control::Help, "f1", "F1, ?", "these keys over the picture, and away again", "these keys"},
}};

constexpr std::uint8_t kShutDownCode = 0;
constexpr std::uint8_t kEscapeMake = 0x01;
constexpr std::uint8_t kEnterMake = 0x1C; // keypad Enter too, after E0h
constexpr std::uint8_t kSlashMake = 0x35; // ? with Shift

// Held down, these go on; the others act once a press.
bool repeats(Control c) {
    return c == Control::StepForward || c == Control::StepBack || c == Control::VolumeUp ||
           c == Control::VolumeDown;
}

// The device's queue is kept this full (as AudioOutput starts it): a frame that comes 20 ms
// late still plays on.
constexpr double kQueueTarget = 0.035; // s
// The ratio's correction: proportional to how far the queue is off, plus a slow part that
// follows the device's clock; never more than half a per cent either way.
constexpr double kFillGain = 0.25;  // per second off
constexpr double kDriftGain = 0.05; // per second off, per second
constexpr double kMostCorrection = 0.005;
constexpr double kFillSmoothing = 0.05; // of each new look at the queue

} // namespace

std::span<const ControlKey> control_keys() {
    return kControlKeys;
}

std::optional<Control> control_for(const KeyCode& key) {
    if (!key.extended && key.make == kSlashMake) return Control::Help;
    for (const ControlKey& c : kControlKeys) {
        std::optional<KeyCode> k = key_by_name(c.key_name);
        if (k && k->extended == key.extended && k->make == key.make) return c.control;
    }
    return std::nullopt;
}

std::vector<std::string> help_lines() {
    std::vector<std::string> lines;
    const std::size_t half = (kControlKeys.size() + 1) / 2;
    for (std::size_t i = 0; i < half; ++i) {
        char line[96];
        const ControlKey& a = kControlKeys[i];
        if (i + half < kControlKeys.size()) {
            const ControlKey& b = kControlKeys[i + half];
            std::snprintf(line, sizeof line, "%-9s %-11s  %-9s %s", a.key, a.brief, b.key, b.brief);
        } else {
            std::snprintf(line, sizeof line, "%-9s %s", a.key, a.brief);
        }
        lines.emplace_back(line);
    }
    return lines;
}

std::string osd_line(const OsdState& osd) {
    auto lines = osd_lines(osd);
    return lines[0] + "  " + lines[1];
}

PlayerSettings player_settings(const Options& options) {
    PlayerSettings s;
    s.volume = options.volume;
    s.muted = options.mute;
    s.osd = options.osd;
    s.loop = options.loop;
    s.speed = options.speed;
    return s;
}

Player::Player(const Options& options, PlayerSettings settings, Screen& screen, WallClock& clock,
               AudioDevice* audio, const StopRequest* stop, ConsoleSink console)
    : options_(options), replay_options_(options), settings_(std::move(settings)),
      catalogue_(settings_.catalogue ? *settings_.catalogue : scene_catalogue(options)),
      screen_(screen), clock_(clock), audio_(audio), stop_(stop), console_(std::move(console)),
      pacer_(clock), stage_(audio ? audio->rate() : 48000) {
    settings_.catalogue = nullptr;
    settings_.volume = std::clamp(settings_.volume, 0, 100);
    settings_.speed = std::clamp(settings_.speed, kSpeeds.front(), kSpeeds.back());
    pacer_.set_rate(settings_.speed);
    // A replay is the whole run, unseen: none of the captures again, and from power-on, since
    // a start point is only where playing began.
    replay_options_.trace.reset();
    replay_options_.frames.reset();
    replay_options_.wav.reset();
    replay_options_.start_at = 0;
    replay_options_.start_at_moment = {};
    osd_.volume = settings_.volume;
    osd_.muted = settings_.muted;
    osd_.visible = settings_.osd;
    osd_.speed = settings_.speed;
    osd_.length = catalogue_.length();
}

Player::~Player() = default;

const machine::Machine& Player::machine() const {
    return session_->machine();
}

void Player::start_session(bool first) {
    // The old machine goes first: the program's data exists once.
    session_.reset();
    session_ = first ? std::make_unique<Session>(options_, write_picture_)
                     : std::make_unique<Session>(replay_options_);
    Session& s = *session_;
    s.start_gate().add_display_observer(*this); // unseen until the scene of --start-at
    s.machine().add_post_code_observer(*this);
    // Without a device nobody hears the card: its levels are not even computed then.
    if (audio_) s.add_audio_sink(*this);
    s.person_at_keyboard();
    s.keys().set_on_prompt([this] { prompt(); });
    s.leave_signals_to_the_player();
    if (!first) s.report_missing_assets(false); // said once is enough
    console_seen_ = 0;
    s.machine().set_console_sink([this, &s](std::span<const std::uint8_t> bytes) {
        // Once the scenes have begun, the console shows only the shut-down's report (after
        // the last scene, or at once on Escape).
        if (scene_ >= 1 && !ended_) program_ended();
        // Converted whole in every pass, so that the text is the same each time.
        std::string shown = s.console_text(bytes);
        std::size_t start = console_seen_;
        console_seen_ += shown.size();
        if (console_seen_ <= console_written_) return; // a replay writes it again
        std::string_view fresh(shown);
        fresh.remove_prefix(console_written_ > start ? console_written_ - start : 0);
        console_written_ = console_seen_;
        if (console_)
            console_(fresh);
        else
            s.write_console(fresh);
    });
    next_key_ = 0;
    scene_ = 0;
    seek_from_ = {};
    replayed_ = 0;
    if (first) restart_audio(0);
}

int Player::run() {
    start_session(true);
    for (;;) {
        try {
            int code = session_->run();
            if (audio_) audio_->close();
            return code;
        } catch (const Replay&) {
            // The first pass's captures hold what it ran, up to here.
            if (replays_ == 0) {
                std::string failures = session_->finish_captures();
                if (!failures.empty()) session_->notices() << "globz: " << failures << "\n";
            }
            ++replays_;
            start_session(false);
        }
    }
}

// --- commands

bool Player::accepting() const {
    return session_ && !ended_ && !closing_;
}

void Player::set_paused(bool paused) {
    if (!accepting() || paused == paused_) return;
    paused_ = paused;
    if (paused_ && audio_) audio_->stop();
    shown_a_while();
}

void Player::step(int retraces) {
    if (!accepting() || !paused_ || retraces == 0) return;
    const std::uint64_t current = session_->machine().retraces_observed();
    const auto base = static_cast<std::int64_t>(position().retrace);
    const auto target = static_cast<std::uint64_t>(std::max<std::int64_t>(base + retraces, 1));
    if (!seeking_ && !replay_pending_ && target > current)
        steps_ = static_cast<int>(target - current);
    else
        seek(SeekTarget{SeekTarget::Kind::Retrace, target, 0, 0});
    shown_a_while();
}

void Player::seek(SeekTarget target) {
    if (!accepting()) return;
    seeking_ = resolve(target);
    steps_ = 0;
    const machine::Machine& m = session_->machine();
    // From the start when it lies behind the machine (start_session counts from there).
    replay_pending_ = before(*seeking_, m);
    if (!replay_pending_) seek_from_ = {m.retraces_observed(), m.now()};
    replayed_ = 0;
    if (audio_) audio_->stop();
    shown_a_while();
}

void Player::set_volume(int percent) {
    settings_.volume = std::clamp(percent, 0, 100);
    shown_a_while();
}

void Player::set_muted(bool muted) {
    settings_.muted = muted;
    shown_a_while();
}

void Player::set_speed(double speed) {
    speed = std::clamp(speed, kSpeeds.front(), kSpeeds.back());
    if (speed != settings_.speed) {
        settings_.speed = speed;
        pacer_.set_rate(speed);
    }
    shown_a_while();
}

void Player::set_display(bool shown) {
    settings_.osd = shown;
    shown_a_while();
}

void Player::show_note(std::string text) {
    note_ = std::move(text);
    note_until_ = clock_.now() + kNoteShown;
    shown_a_while();
}

// The display comes up for a while after every command.
void Player::shown_a_while() {
    osd_until_ = clock_.now() + kOsdShown;
    redraw_ = true;
}

Position Player::position() const {
    if (seeking_) {
        if (seeking_->kind == SeekTarget::Kind::Retrace)
            return {seeking_->retrace,
                    seeking_->time ? seeking_->time : catalogue_.retrace_time(seeking_->retrace),
                    catalogue_.scene_at_retrace(seeking_->retrace)};
        return {catalogue_.retrace_at(seeking_->time), seeking_->time,
                catalogue_.scene_at(seeking_->time)};
    }
    if (!session_) return {};
    const machine::Machine& m = session_->machine();
    if (steps_ > 0) {
        std::uint64_t r = m.retraces_observed() + static_cast<std::uint64_t>(steps_);
        return {r, catalogue_.retrace_time(r), catalogue_.scene_at_retrace(r)};
    }
    return {m.retraces_observed(), m.now(), ended_ ? 0 : scene_};
}

// --- keys

void Player::key(const KeyCode& key, KeyAction action) {
    const std::size_t index = (key.extended ? 0x100u : 0u) | (key.make & 0x7Fu);
    std::optional<Control> c = control_for(key);
    switch (action) {
    case KeyAction::Down:
        if (c) {
            control_held_[index] = true;
            control(*c);
        } else {
            send_keys(key.press());
        }
        return;
    case KeyAction::Repeat:
        if (c) {
            if (repeats(*c)) control(*c);
        } else {
            // The make code again, as a PC keyboard's typematic sends it.
            send_keys(key.press());
        }
        return;
    case KeyAction::Up:
        // A control's release stays here, also when the key was pressed before it became one.
        if (c || control_held_[index]) {
            control_held_[index] = false;
            return;
        }
        send_keys(key.release());
        return;
    case KeyAction::Tap:
        if (c)
            control(*c);
        else
            tap(key);
        return;
    }
}

void Player::control(Control c) {
    if (!accepting()) return;
    constexpr machine::Nanoseconds second = machine::kSecond;
    const Position at = position();
    auto by_time = [](machine::Nanoseconds t) {
        return SeekTarget{SeekTarget::Kind::Time, 0, std::max<machine::Nanoseconds>(t, 0), 0};
    };
    auto at_scene = [](int scene) { return SeekTarget{SeekTarget::Kind::Scene, 0, 0, scene}; };
    auto speed_index = [this] {
        auto it = std::lower_bound(kSpeeds.begin(), kSpeeds.end(), settings_.speed);
        return static_cast<int>(it - kSpeeds.begin());
    };
    WallClock::TimePoint wall = clock_.now();
    switch (c) {
    case Control::Pause:
        set_paused(!paused_);
        break;
    case Control::StepForward:
        step(1);
        break;
    case Control::StepBack:
        step(-1);
        break;
    case Control::Forward5s:
        seek(by_time(at.time + 5 * second));
        break;
    case Control::Back5s:
        seek(by_time(at.time - 5 * second));
        break;
    case Control::Forward30s:
        seek(by_time(at.time + 30 * second));
        break;
    case Control::Back30s:
        seek(by_time(at.time - 30 * second));
        break;
    case Control::NextScene:
        seek(at_scene(std::min(at.scene + 1, kSceneCount)));
        break;
    case Control::SceneStart: {
        bool twice = last_scene_start_key_ && wall - *last_scene_start_key_ < kTwiceQuickly;
        seek(at_scene(std::max(1, twice ? at.scene - 1 : at.scene)));
        last_scene_start_key_ = wall;
        break;
    }
    case Control::FirstScene:
        seek(at_scene(1));
        break;
    case Control::VolumeUp:
        set_volume(settings_.volume + kVolumeStep);
        break;
    case Control::VolumeDown:
        set_volume(settings_.volume - kVolumeStep);
        break;
    case Control::Mute:
        set_muted(!settings_.muted);
        break;
    case Control::Display:
        set_display(!settings_.osd);
        break;
    case Control::Slower:
        set_speed(kSpeeds[static_cast<std::size_t>(std::max(0, speed_index() - 1))]);
        break;
    case Control::Faster:
        set_speed(kSpeeds[static_cast<std::size_t>(
            std::min(static_cast<int>(kSpeeds.size()) - 1, speed_index() + 1))]);
        break;
    case Control::NormalSpeed:
        set_speed(1);
        break;
    case Control::Help:
        help_ = !help_;
        shown_a_while();
        break;
    }
    if (c != Control::SceneStart) last_scene_start_key_.reset();
}

// Keys for the program wait, while paused, for time to run again; Enter and Escape, the two
// the program reads, play on at once (Escape ends the demo, paused or not).
void Player::send_keys(std::span<const std::uint8_t> bytes) {
    if (closing_ || bytes.empty()) return;
    if (swallow_enter_release_ && bytes.back() == (kEnterMake | 0x80)) {
        swallow_enter_release_ = false; // the prompt's Enter went as a tap
        return;
    }
    pending_keys_.push_back(KeyAt{0, {bytes.begin(), bytes.end()}, std::nullopt});
    std::uint8_t make = bytes.back();
    if (make == kEnterMake || make == kEscapeMake) paused_ = false;
}

void Player::tap(const KeyCode& key) {
    if (closing_) return;
    pending_keys_.push_back(KeyAt{0, {}, key});
    if (key.make == kEnterMake || key.make == kEscapeMake) paused_ = false;
}

void Player::close() {
    begin_close();
}

// Nobody is left to press Enter: end through the same shut-down as Escape, and answer every
// later wait on the keyboard (the final one included) with Escape and Enter.
void Player::begin_close() {
    if (closing_) return;
    closing_ = true;
    seeking_.reset();
    steps_ = 0;
    replay_pending_ = false;
    screen_.closing();
    if (audio_) audio_->close();
    session_->keys().end_unattended();
}

// --- seeking

// Every target as a retrace or a time of the whole run, inside the scenes.
SeekTarget Player::resolve(SeekTarget t) const {
    using Kind = SeekTarget::Kind;
    auto scenes = catalogue_.scenes();
    if (scenes.empty()) return t;
    const CatalogueScene& first = scenes.front();
    const CatalogueScene& last = scenes.back();
    auto at_time = [](machine::Nanoseconds time) { return SeekTarget{Kind::Time, 0, time, 0}; };
    switch (t.kind) {
    case Kind::Scene: {
        const CatalogueScene* s = catalogue_.scene(std::clamp(t.scene, first.number, last.number));
        return resolve(at_time(s ? s->start : first.start));
    }
    case Kind::Time: {
        if (t.time < first.start) return resolve(at_time(first.start));
        if (t.time >= catalogue_.length()) return resolve(at_time(last.start));
        // At the retrace that follows, as the trace has it, unless the program does a
        // stretch of busy work first: then at the frame the time falls in.
        std::uint64_t r = catalogue_.retrace_at(t.time);
        // The time asked stays with it: the next seek counts from there.
        if (r <= catalogue_.retraces() &&
            catalogue_.retrace_time(r) - t.time <= 2 * machine::Vga::frame_start(1))
            return SeekTarget{Kind::Retrace, r, t.time, 0};
        return at_time(t.time);
    }
    case Kind::Retrace:
        if (t.retrace < first.first_retrace) return resolve(at_time(first.start));
        if (t.retrace > catalogue_.retraces()) return resolve(at_time(last.start));
        return SeekTarget{Kind::Retrace, t.retrace, 0, 0};
    }
    return t;
}

bool Player::before(const SeekTarget& t, const machine::Machine& m) const {
    switch (t.kind) {
    case SeekTarget::Kind::Retrace:
        return t.retrace <= m.retraces_observed();
    case SeekTarget::Kind::Time:
        return t.time <= m.now();
    case SeekTarget::Kind::Scene:
        return t.scene <= scene_;
    }
    return false;
}

bool Player::reached(const machine::Machine& m, std::uint64_t n) const {
    const SeekTarget& t = *seeking_;
    switch (t.kind) {
    case SeekTarget::Kind::Retrace:
        return n >= t.retrace;
    case SeekTarget::Kind::Time:
        return m.now() >= t.time;
    case SeekTarget::Kind::Scene:
        return scene_ >= t.scene;
    }
    return false;
}

double Player::seek_done(const machine::Machine& m, std::uint64_t n) const {
    const SeekTarget& t = *seeking_;
    auto part = [](double done, double whole) {
        return whole > 0 ? std::clamp(done / whole, 0.0, 1.0) : 0.0;
    };
    switch (t.kind) {
    case SeekTarget::Kind::Retrace:
        return part(static_cast<double>(n) - static_cast<double>(seek_from_.retrace),
                    static_cast<double>(t.retrace) - static_cast<double>(seek_from_.retrace));
    case SeekTarget::Kind::Time:
        return part(static_cast<double>(m.now() - seek_from_.time),
                    static_cast<double>(t.time - seek_from_.time));
    case SeekTarget::Kind::Scene:
        return 0;
    }
    return 0;
}

// `n`: the observed retrace landed on, or none for a frame's start (a time before the
// scene's first retrace).
void Player::land(const machine::Machine& m, std::optional<std::uint64_t> n) {
    seeking_.reset();
    // Keys typed after this point belonged to the run that was left.
    keys_.resize(next_key_);
    pacer_.restart();
    restart_audio(session_->audio_time(m.now()));
    redraw_ = true;
    update_osd(m);
    if (n) screen_.retrace(m, *n);
    std::uint64_t frame = machine::Vga::frame_at(m.now());
    if (paused_)
        hold(m, frame);
    else
        screen_.frame(m, frame, osd_, std::exchange(redraw_, false));
}

// --- the machine's calls

void Player::post_code(const machine::Machine&, std::uint8_t code) {
    if (code >= 1 && code <= kSceneCount) {
        scene_ = code;
        return;
    }
    if (code != kShutDownCode || scene_ != kSceneCount) return;
    scene_ = 0;
    if (seeking_) {
        // The target lies beyond this run's end: the last scene's start.
        seeking_ = resolve(SeekTarget{SeekTarget::Kind::Scene, 0, 0, kSceneCount});
        throw Replay{};
    }
    if (settings_.loop && !closing_ && !escape_sent_) {
        seeking_ = resolve(SeekTarget{SeekTarget::Kind::Scene, 0, 0, 1});
        throw Replay{};
    }
    program_ended();
}

// The shut-down has begun: nothing is left to seek to or pause.
void Player::program_ended() {
    ended_ = true;
    scene_ = 0;
    seeking_.reset();
    replay_pending_ = false;
    steps_ = 0;
    paused_ = false;
    osd_.scene = 0;
}

void Player::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    if (closing_) return;
    replay_if_asked();
    if (seeking_) {
        if (reached(m, n))
            land(m, n);
        else if (++replayed_ % kSeekProgressEvery == 0)
            screen_.seeking(seek_done(m, n));
        return;
    }
    // Steps asked from here on count from this retrace.
    const bool stepped = steps_ > 0 && --steps_ == 0;
    screen_.retrace(m, n);
    if (stepped || (paused_ && steps_ == 0 && !seeking_)) {
        redraw_ = true;
        hold(m, machine::Vga::frame_at(m.now()));
    }
}

void Player::frame_started(const machine::Machine& m, std::uint64_t frame) {
    replay_if_asked();
    replay_keys(m.now());
    // A time can fall between two observed retraces (a scene that starts with a stretch of
    // busy work): it lands at the frame it falls in.
    if (seeking_ && seeking_->kind == SeekTarget::Kind::Time && m.now() >= seeking_->time)
        land(m, std::nullopt);
    if (closing_ || seeking_) return; // unseen and silent
    pacer_.wait_for(m.now());
    play_audio(m);
    take_input(m);
    if (closing_ || seeking_) return;
    if (paused_) {
        hold(m, frame);
        return;
    }
    update_osd(m);
    screen_.frame(m, frame, osd_, std::exchange(redraw_, false));
}

// Paused: virtual time stands still here until the viewer moves on.
void Player::hold(const machine::Machine& m, std::uint64_t frame) {
    if (audio_) audio_->stop();
    while (paused_ && !closing_ && !seeking_ && steps_ == 0) {
        update_osd(m);
        screen_.frame(m, frame, osd_, std::exchange(redraw_, false));
        clock_.sleep_until(clock_.now() + kPausedPoll);
        take_input(m);
    }
    // The wall clock went on without us.
    pacer_.restart();
}

// The program has waited a while for a key with a person at the keyboard. Virtual time stands
// still until the key comes, so that the run goes on exactly as the headless run does, however
// long the person waits.
void Player::prompt() {
    if (closing_) return;
    const machine::Machine& m = session_->machine();
    if (replay_keys(m.now())) return;                  // the key given here the first time
    if (next_key_ < keys_.size() && !seeking_) return; // it comes later in this replay
    if (seeking_) return answer_prompt(m);
    at_prompt_ = true;
    const std::uint64_t frame = machine::Vga::frame_at(m.now());
    redraw_ = true;
    while (!closing_ && !seeking_ && (pending_keys_.empty() || paused_)) {
        update_osd(m);
        screen_.frame(m, frame, osd_, std::exchange(redraw_, false));
        clock_.sleep_until(clock_.now() + kPausedPoll);
        screen_.take_input(*this);
        if (stop_ && stop_->requested()) begin_close();
        if (replay_pending_) break;
    }
    pacer_.restart();
    if (closing_ || replay_pending_) {
        at_prompt_ = false;
        replay_if_asked();
        return;
    }
    if (seeking_) {
        at_prompt_ = false;
        return answer_prompt(m);
    }
    // Enter answers the prompt as the headless run's does, a tap of the same length.
    for (KeyAt& k : pending_keys_) {
        if (k.tap || k.bytes.empty() || k.bytes.back() != kEnterMake) continue;
        k.tap = KeyCode{k.bytes.size() == 2, kEnterMake};
        k.bytes.clear();
        swallow_enter_release_ = true;
    }
    deliver_keys(m);
    at_prompt_ = false;
}

// A seek goes on through the prompt as the headless run does: Enter, kept with the other keys
// so that a replay gives it at the same moment.
void Player::answer_prompt(const machine::Machine& m) {
    KeyAt enter{m.now(), {}, *key_by_name("enter")};
    give(enter);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(next_key_), std::move(enter));
    ++next_key_;
}

void Player::take_input(const machine::Machine& m) {
    screen_.take_input(*this);
    if (stop_ && stop_->requested()) begin_close();
    deliver_keys(m);
    replay_if_asked();
}

// A backward seek leaves this run for a fresh one, from wherever the machine called us.
void Player::replay_if_asked() {
    if (!replay_pending_) return;
    replay_pending_ = false;
    throw Replay{};
}

// The person's keys reach the program at a frame's start or at a prompt, so that a replay can
// give them again at the same moment. Keys typed while paused wait for time to run; keys typed
// while the program waits at a prompt come at the moment the headless run answers it, so that
// the run goes on as that one does.
void Player::deliver_keys(const machine::Machine& m) {
    if (pending_keys_.empty() || paused_ || seeking_) return;
    if (m.idle_waiting() && !at_prompt_ && !session_->keys().timed_keys_pending() &&
        session_->start_gate().reached())
        return;
    keys_.resize(next_key_);
    for (KeyAt& k : pending_keys_) {
        k.time = m.now();
        give(k);
        keys_.push_back(std::move(k));
    }
    pending_keys_.clear();
    next_key_ = keys_.size();
}

bool Player::replay_keys(machine::Nanoseconds now) {
    bool given = false;
    for (; next_key_ < keys_.size() && keys_[next_key_].time <= now; ++next_key_) {
        give(keys_[next_key_]);
        given = true;
    }
    return given;
}

void Player::give(const KeyAt& k) {
    if (k.tap) {
        session_->keys().tap(*k.tap);
        if (!k.tap->extended && k.tap->make == kEscapeMake) escape_sent_ = true;
    } else {
        session_->machine().keyboard().send(k.bytes);
        if (k.bytes.size() == 1 && k.bytes[0] == kEscapeMake) escape_sent_ = true;
    }
}

// --- sound

void Player::output_level(machine::Nanoseconds time, std::uint8_t sample) {
    last_level_ = sample;
    if (!resampler_ || seeking_ || closing_) return;
    resampler_->level(std::max<machine::Nanoseconds>(time - audio_origin_, 0), sample);
}

void Player::restart_audio(machine::Nanoseconds time) {
    if (!audio_) return;
    audio_->stop();
    resampler_ =
        std::make_unique<TapeResampler>(static_cast<unsigned>(audio_->rate()), last_level_);
    resampler_->set_ratio(settings_.speed * (1 + drift_));
    audio_origin_ = time;
    stage_.reset();
    fill_ = -1;
    last_fill_at_.reset();
}

// The device's clock and ours drift apart, and a loaded machine delivers its frames unevenly:
// both go into how much virtual time a sample stands for, a little either way, so the queue
// stays near its target without a sample dropped or added.
void Player::play_audio(const machine::Machine& m) {
    if (!audio_ || !resampler_) return;
    machine::Nanoseconds t = session_->audio_time(m.now()) - audio_origin_;
    if (t < 0) return;
    resampler_->advance_to(t);
    std::vector<std::int16_t>& out = resampler_->output();
    if (settings_.output_stage) stage_.process(out);
    int percent = settings_.muted ? 0 : settings_.volume;
    if (percent != 100)
        for (std::int16_t& s : out) s = static_cast<std::int16_t>(s * percent / 100);
    audio_->queue(out);
    out.clear();

    double correction = 0;
    if (std::optional<std::size_t> queued = audio_->queued()) {
        const double fill = static_cast<double>(*queued) / audio_->rate();
        const WallClock::TimePoint now = clock_.now();
        if (fill_ < 0) fill_ = fill;
        fill_ += kFillSmoothing * (fill - fill_);
        const double off = fill_ - kQueueTarget;
        if (last_fill_at_) {
            const double dt = std::chrono::duration<double>(now - *last_fill_at_).count();
            drift_ = std::clamp(drift_ + kDriftGain * off * std::min(dt, 0.1), -kMostCorrection,
                                kMostCorrection);
        }
        last_fill_at_ = now;
        correction = std::clamp(drift_ + kFillGain * off, -kMostCorrection, kMostCorrection);
    }
    // Fuller than the target: each sample stands for more virtual time, so fewer come.
    resampler_->set_ratio(settings_.speed * (1 + correction));
}

// --- the display

void Player::update_osd(const machine::Machine& m) {
    OsdState o;
    WallClock::TimePoint wall = clock_.now();
    bool shown_for_a_while = osd_until_ && wall < *osd_until_;
    if (osd_until_ && !shown_for_a_while) osd_until_.reset();
    if (note_until_ && wall >= *note_until_) {
        note_until_.reset();
        note_.clear();
    }
    o.visible = settings_.osd || shown_for_a_while || help_;
    o.scene = ended_ ? 0 : scene_;
    o.time = m.now();
    o.length = catalogue_.length();
    o.retrace = m.retraces_observed();
    o.paused = paused_;
    o.volume = settings_.volume;
    o.muted = settings_.muted;
    o.speed = settings_.speed;
    o.help = help_;
    o.note = note_;
    if (o.visible != osd_.visible || o.help != osd_.help || o.note != osd_.note) redraw_ = true;
    osd_ = o;
}

} // namespace host

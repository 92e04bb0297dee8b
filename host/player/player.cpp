#include "host/player/player.h"

#include "host/player/osd_picture.h"
#include "host/session/scene_seek.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace host {

namespace {

constexpr std::array<ControlKey, 14> kControlKeys = {{
    {Control::Pause, "space", "Space", "pause and resume: virtual time stops, the sound stops"},
    {Control::StepForward, "period", ".", "one observed retrace forward, while paused"},
    {Control::StepBack, "comma", ",", "one observed retrace back, while paused"},
    {Control::Forward5s, "right", "Right", "5 s forward"},
    {Control::Back5s, "left", "Left", "5 s back"},
    {Control::Forward30s, "up", "Up", "30 s forward"},
    {Control::Back30s, "down", "Down", "30 s back"},
    {Control::NextScene, "pagedown", "Page Down", "the start of the next scene"},
    {Control::SceneStart, "pageup", "Page Up",
     "the start of this scene (twice quickly: the one before)"},
    {Control::FirstScene, "home", "Home", "the start of the demo (the first scene)"},
    {Control::VolumeUp, "0", "0", "volume up by 10%"},
    {Control::VolumeDown, "9", "9", "volume down by 10%"},
    {Control::Mute, "m", "m", "mute and unmute"},
    {Control::Display, "tab", "Tab", "the on-screen display on and off"},
}};

constexpr std::uint8_t kShutDownCode = 0;
// From the first scene's announcement to the shut-down's, in a run with the standard machine
// (measured; every such run is the same). Until the player has seen the end itself, the
// display's length is the first scene's start plus this.
constexpr machine::Nanoseconds kScenesLength = 158'427'121'671;

bool standard_timing(const Options& o) {
    const machine::BusCosts standard;
    const machine::SoundCardConfig card;
    return o.costs.port_access == standard.port_access &&
           o.costs.display_byte == standard.display_byte &&
           o.costs.display_block_byte == standard.display_block_byte &&
           o.sound_card.present == card.present && o.sound_card.base_port == card.base_port &&
           o.sound_card.irq == card.irq && o.sound_card.dma == card.dma && !o.blaster;
}
constexpr std::uint8_t kEscapeMake = 0x01;
constexpr std::uint8_t kEnterMake = 0x1C; // keypad Enter too, after E0h

} // namespace

std::span<const ControlKey> control_keys() {
    return kControlKeys;
}

std::optional<Control> control_for(const KeyCode& key) {
    for (const ControlKey& c : kControlKeys) {
        std::optional<KeyCode> k = key_by_name(c.key_name);
        if (k && k->extended == key.extended && k->make == key.make) return c.control;
    }
    return std::nullopt;
}

std::string clock_text(machine::Nanoseconds t) {
    long long tenths = std::max<machine::Nanoseconds>(t, 0) / (100 * machine::kMillisecond);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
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
    return s;
}

Player::Player(const Options& options, PlayerSettings settings, Screen& screen, WallClock& clock,
               AudioDevice* audio, const StopRequest* stop, ConsoleSink console)
    : options_(options), replay_options_(options), settings_(settings), screen_(screen),
      clock_(clock), audio_(audio), stop_(stop), console_(std::move(console)), pacer_(clock),
      stage_(audio ? audio->rate() : 48000) {
    settings_.volume = std::clamp(settings_.volume, 0, 100);
    // A replay is the same run, unseen: none of the captures again.
    replay_options_.trace.reset();
    replay_options_.frames.reset();
    replay_options_.wav.reset();
    osd_.volume = settings_.volume;
    osd_.muted = settings_.muted;
    osd_.visible = settings_.osd;
}

Player::~Player() = default;

const machine::Machine& Player::machine() const {
    return session_->machine();
}

void Player::start_session(bool first) {
    // The old machine goes first: the program's data exists once.
    session_.reset();
    session_ = std::make_unique<Session>(first ? options_ : replay_options_);
    Session& s = *session_;
    s.seek().add_display_observer(*this); // unseen until the scene of --start-at
    s.machine().add_post_code_observer(*this);
    s.add_audio_sink(*this);
    s.person_at_keyboard();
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
    idle_since_ = -1;
    seek_from_ = {};
    replayed_ = 0;
    pending_keys_.clear();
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

// --- input

void Player::control(Control c) {
    if (!session_ || ended_ || closing_) return;
    const machine::Machine& m = session_->machine();
    const machine::Nanoseconds now = m.now();
    const std::uint64_t retrace = m.retraces_observed();
    constexpr machine::Nanoseconds second = machine::kSecond;
    auto by_time = [](machine::Nanoseconds t) {
        return SeekTarget{SeekTarget::Kind::Time, 0, std::max<machine::Nanoseconds>(t, 0), 0};
    };
    auto at_scene = [](int scene) { return SeekTarget{SeekTarget::Kind::Scene, 0, 0, scene}; };
    WallClock::TimePoint wall = clock_.now();
    switch (c) {
    case Control::Pause:
        paused_ = !paused_;
        if (paused_ && audio_) audio_->stop();
        break;
    case Control::StepForward:
        if (paused_) ++steps_;
        break;
    case Control::StepBack:
        if (paused_ && retrace > 1) seek(SeekTarget{SeekTarget::Kind::Retrace, retrace - 1, 0, 0});
        break;
    case Control::Forward5s:
        seek(by_time(now + 5 * second));
        break;
    case Control::Back5s:
        seek(by_time(now - 5 * second));
        break;
    case Control::Forward30s:
        seek(by_time(now + 30 * second));
        break;
    case Control::Back30s:
        seek(by_time(now - 30 * second));
        break;
    case Control::NextScene:
        seek(at_scene(std::min(scene_ + 1, kSceneCount)));
        break;
    case Control::SceneStart: {
        bool twice = last_scene_start_key_ && wall - *last_scene_start_key_ < kTwiceQuickly;
        seek(at_scene(std::max(1, twice ? scene_ - 1 : scene_)));
        last_scene_start_key_ = wall;
        break;
    }
    case Control::FirstScene:
        seek(at_scene(1));
        break;
    case Control::VolumeUp:
        settings_.volume = std::min(100, settings_.volume + kVolumeStep);
        break;
    case Control::VolumeDown:
        settings_.volume = std::max(0, settings_.volume - kVolumeStep);
        break;
    case Control::Mute:
        settings_.muted = !settings_.muted;
        break;
    case Control::Display:
        settings_.osd = !settings_.osd;
        break;
    }
    if (c != Control::SceneStart) last_scene_start_key_.reset();
    osd_until_ = wall + kOsdShown;
    redraw_ = true;
}

// Keys for the program wait, while paused, for time to run again; Enter and Escape, the two
// the program reads, play on at once (Escape ends the demo, paused or not).
void Player::send_keys(std::span<const std::uint8_t> bytes) {
    if (closing_ || bytes.empty()) return;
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

SeekTarget Player::clamp(SeekTarget t) const {
    using Kind = SeekTarget::Kind;
    if (t.kind == Kind::Scene) {
        t.scene = std::clamp(t.scene, 1, kSceneCount);
        const SceneStart& s = scene_starts_[static_cast<std::size_t>(t.scene)];
        if (s.retrace) return SeekTarget{Kind::Retrace, s.retrace, 0, 0};
        return t;
    }
    // Before the first scene: its start (or the first picture shown, after --start-at).
    const SceneStart& first = scene_starts_[1];
    std::uint64_t floor_retrace = std::max(first.retrace, first_retrace_);
    machine::Nanoseconds floor_time = std::max(first.time, first_time_);
    if (floor_retrace &&
        (t.kind == Kind::Retrace ? t.retrace < floor_retrace : t.time < floor_time))
        return SeekTarget{Kind::Retrace, floor_retrace, 0, 0};
    // After the end of the run: the last scene's start.
    const SceneStart& last = scene_starts_[kSceneCount];
    if (end_retrace_ && last.retrace &&
        (t.kind == Kind::Retrace ? t.retrace >= end_retrace_ : t.time >= end_time_))
        return SeekTarget{Kind::Retrace, last.retrace, 0, 0};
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

void Player::seek(SeekTarget target) {
    if (!session_ || ended_ || closing_) return;
    seeking_ = clamp(target);
    steps_ = 0;
    const machine::Machine& m = session_->machine();
    if (before(*seeking_, m))
        replay_pending_ = true; // from the start: start_session counts from there
    else
        seek_from_ = {m.retraces_observed(), m.now(), scene_};
    replayed_ = 0;
    if (audio_) audio_->stop();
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
    case SeekTarget::Kind::Scene: // a scene not seen yet: only its number is known
        return part(scene_ - seek_from_.scene, t.scene - seek_from_.scene);
    }
    return 0;
}

void Player::land(const machine::Machine& m, std::uint64_t n) {
    seeking_.reset();
    // Keys typed after this point belonged to the run that was left.
    keys_.resize(next_key_);
    pacer_.restart();
    restart_audio(session_->audio_time(m.now()));
    redraw_ = true;
    update_osd(m);
    screen_.retrace(m, n);
    std::uint64_t frame = machine::Vga::frame_at(m.now());
    if (paused_)
        hold(m, frame);
    else
        screen_.frame(m, frame, osd_, std::exchange(redraw_, false));
}

// --- the machine's calls

void Player::post_code(const machine::Machine& m, std::uint8_t code) {
    if (code >= 1 && code <= kSceneCount) {
        scene_ = code;
        if (code == 1 && first_scene_at_ < 0) first_scene_at_ = m.now();
        return;
    }
    if (code != kShutDownCode || scene_ != kSceneCount) return;
    scene_ = 0;
    end_time_ = m.now();
    end_retrace_ = m.retraces_observed() + 1;
    const SceneStart& last = scene_starts_[kSceneCount];
    if (seeking_ && last.retrace) {
        // The target lies beyond the end: the last scene's start.
        seeking_ = SeekTarget{SeekTarget::Kind::Retrace, last.retrace, 0, 0};
        throw Replay{};
    }
    if (settings_.loop && !closing_ && !escape_sent_) {
        seeking_ = clamp(SeekTarget{SeekTarget::Kind::Scene, 0, 0, 1});
        throw Replay{};
    }
    program_ended();
}

// The shut-down has begun: nothing is left to seek to or pause.
void Player::program_ended() {
    ended_ = true;
    scene_ = 0;
    seeking_.reset();
    steps_ = 0;
    paused_ = false;
    osd_.scene = 0;
}

void Player::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    if (scene_ >= 1) {
        SceneStart& s = scene_starts_[static_cast<std::size_t>(scene_)];
        if (!s.retrace) s = {n, m.now()};
    }
    if (!first_retrace_) {
        first_retrace_ = n;
        first_time_ = m.now();
    }
    if (closing_) return;
    replay_if_asked();
    if (seeking_) {
        if (reached(m, n))
            land(m, n);
        else if (++replayed_ % kSeekProgressEvery == 0)
            screen_.seeking(seek_done(m, n));
        return;
    }
    screen_.retrace(m, n);
    if (steps_ > 0 && --steps_ == 0) {
        redraw_ = true;
        hold(m, machine::Vga::frame_at(m.now()));
    }
}

void Player::frame_started(const machine::Machine& m, std::uint64_t frame) {
    frame_ = frame;
    replay_if_asked();
    replay_keys(frame);
    // The program waits for a key that nothing will give it (a seek on from a prompt): the
    // seek can go no further than here.
    if (!m.idle_waiting())
        idle_since_ = -1;
    else if (idle_since_ < 0)
        idle_since_ = m.now();
    if (seeking_ && idle_since_ >= 0 && m.now() - idle_since_ >= KeyFeeder::kPatience &&
        next_key_ == keys_.size() && !session_->keys().timed_keys_pending())
        land(m, m.retraces_observed());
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

// The person's keys reach the program at a frame's start, so that a replay can give them
// again at the same moment. Keys typed while paused wait for time to run.
void Player::deliver_keys(const machine::Machine& m) {
    if (pending_keys_.empty() || paused_ || seeking_) return;
    std::uint64_t frame = machine::Vga::frame_at(m.now());
    for (KeyAt& k : pending_keys_) {
        k.frame = frame;
        give(k);
        keys_.push_back(std::move(k));
    }
    pending_keys_.clear();
    next_key_ = keys_.size();
}

void Player::replay_keys(std::uint64_t frame) {
    for (; next_key_ < keys_.size() && keys_[next_key_].frame <= frame; ++next_key_)
        give(keys_[next_key_]);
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
        std::make_unique<AudioResampler>(static_cast<unsigned>(audio_->rate()), last_level_);
    audio_origin_ = time;
    stage_.reset();
}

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
}

// --- the display

void Player::update_osd(const machine::Machine& m) {
    OsdState o;
    bool shown_for_a_while = osd_until_ && clock_.now() < *osd_until_;
    if (osd_until_ && !shown_for_a_while) osd_until_.reset();
    o.visible = settings_.osd || shown_for_a_while;
    o.scene = ended_ ? 0 : scene_;
    o.time = m.now();
    o.length = end_time_;
    if (!o.length && first_scene_at_ >= 0 && standard_timing(options_))
        o.length = first_scene_at_ + kScenesLength;
    o.retrace = m.retraces_observed();
    o.paused = paused_;
    o.volume = settings_.volume;
    o.muted = settings_.muted;
    if (o.visible != osd_.visible) redraw_ = true;
    osd_ = o;
}

} // namespace host

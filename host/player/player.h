#pragma once
// The live core every front end (window, terminal, web page) plays through. It owns the
// session, pacing to the wall clock, the sound on its way to the device, the close path, the
// controls and the on-screen display's state. A front end only takes its input and draws.
//
// The machine drives: the player is called back at every monitor frame and observed retrace
// from inside the program's run, and holds there while paused. Every run is the same, so a
// seek is a replay: forward, the current machine runs on silent and unseen to the target;
// backward, a fresh machine does so from the start (the program's state lives in the
// process, so machines cannot run side by side or be copied). The person's keys are kept
// with the frame they came at and given again at that frame, so the replay is the same run.
#include "host/audio/audio_device.h"
#include "host/audio/audio_resampler.h"
#include "host/audio/output_stage.h"
#include "host/player/pacer.h"
#include "host/player/stop_request.h"
#include "host/session/keys.h"
#include "host/session/options.h"
#include "host/session/session.h"
#include "machine/machine.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What a viewer can ask of the player, whatever the front end's keys are.
enum class Control {
    Pause,       // Space
    StepForward, // .   one observed retrace, while paused
    StepBack,    // ,
    Forward5s,   // Right
    Back5s,      // Left
    Forward30s,  // Up
    Back30s,     // Down
    NextScene,   // Page Down
    SceneStart,  // Page Up (twice quickly: the scene before)
    FirstScene,  // Home
    VolumeUp,    // 0
    VolumeDown,  // 9
    Mute,        // m
    Display,     // Tab
};

// One row of the controls table, for help texts and the README.
struct ControlKey {
    Control control;
    const char* key_name; // as key_by_name knows it
    const char* key;      // as a person reads it
    const char* does;
};
std::span<const ControlKey> control_keys();
// The control a key of the PC keyboard stands for, if any; the rest go to the program.
std::optional<Control> control_for(const KeyCode& key);

// The on-screen display's content.
struct OsdState {
    bool visible = false;
    int scene = 0; // 0 before the first scene and after the shut-down
    machine::Nanoseconds time = 0;
    machine::Nanoseconds length = 0; // 0 while unknown
    std::uint64_t retrace = 0;
    bool paused = false;
    int volume = 100; // percent
    bool muted = false;
};
// "3 credits  0:21.4 / 2:38.9  r1502  paused  vol 70%"
std::string osd_line(const OsdState& osd);
// m:ss.t
std::string clock_text(machine::Nanoseconds t);

class Player;

// A screen the player shows on (window, terminal, page).
class Screen {
  public:
    virtual ~Screen() = default;
    // Hands the input waiting to the player: controls, keys for the emulated keyboard, close.
    virtual void take_input(Player& player) = 0;
    // A monitor frame: draw the picture with the display (osd.visible) on top when due.
    // `now`: the picture or the display changed outside the program (a seek, a pause), so
    // draw it whatever the schedule.
    virtual void frame(const machine::Machine& m, std::uint64_t frame, const OsdState& osd,
                       bool now) = 0;
    // A retrace the program observed (n counts from the start of the run).
    virtual void retrace(const machine::Machine&, std::uint64_t /*n*/) {}
    // Nobody watches any more: the run goes on to its end unseen.
    virtual void closing() {}
    // A seek on its way, every Player::kSeekProgressEvery retraces it replays: the part done,
    // 0 to 1, so that the screen can show it and keep its own events going (it may close the
    // player). Nothing else is drawn until the landing's frame.
    virtual void seeking(double /*done*/) {}
};

// Where a seek goes: the first observed retrace at or after it.
struct SeekTarget {
    enum class Kind { Retrace, Time, Scene };
    Kind kind = Kind::Retrace;
    std::uint64_t retrace = 0;
    machine::Nanoseconds time = 0;
    int scene = 0;
};

struct PlayerSettings {
    int volume = 100; // 0 to 100
    bool muted = false;
    bool osd = false;
    bool loop = false; // at the end start again from the first scene
    bool output_stage = true;
};

// The settings as the command line gives them.
PlayerSettings player_settings(const Options& options);

class Player : machine::DisplayObserver, machine::PostCodeObserver, machine::AudioSink {
  public:
    static constexpr int kVolumeStep = 10;
    // The display stays this long after a control key.
    static constexpr std::chrono::milliseconds kOsdShown{2000};
    // Page Up again within this goes to the scene before.
    static constexpr std::chrono::milliseconds kTwiceQuickly{1000};
    // How often a paused player looks at its input.
    static constexpr std::chrono::milliseconds kPausedPoll{25};
    // Retraces a seek replays between two progress calls to the screen.
    static constexpr std::uint64_t kSeekProgressEvery = 256;

    using ConsoleSink = std::function<void(std::string_view)>;

    // `audio` and `stop` may be null. The options' captures cover the first pass, up to the
    // end or the first backward seek. The console, as --console shows it, goes to `console`,
    // or to standard output; either way once, however often a replay writes it again.
    Player(const Options& options, PlayerSettings settings, Screen& screen, WallClock& clock,
           AudioDevice* audio, const StopRequest* stop, ConsoleSink console = {});
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Plays the program to its end and returns its exit code (throws as Session::run does).
    int run();

    // --- input, from the screen's take_input
    void control(Control c);
    // Keys for the emulated keyboard: set-1 bytes as the keyboard sends them, or a tap.
    void send_keys(std::span<const std::uint8_t> bytes);
    void tap(const KeyCode& key);
    // The window closed (or the display went away): the same end as Escape.
    void close();

    // --- state
    bool closing() const { return closing_; }
    bool paused() const { return paused_; }
    // Paused, with a step on its way to the next retrace.
    bool stepping() const { return steps_ > 0; }
    bool ended() const { return ended_; }
    const OsdState& osd() const { return osd_; }
    // The machine running now (a backward seek replaces it).
    const machine::Machine& machine() const;
    // Ends a console line left open on the terminal, so that a host notice starts a line.
    void end_console_line() {
        if (session_) session_->end_console_line();
    }
    // Fresh machines made for backward seeks so far.
    int replays() const { return replays_; }

    // Seeks as the controls do; public for tests and benchmarks.
    void seek(SeekTarget target);

  private:
    struct Replay {}; // unwinds the program's run for a backward seek
    struct KeyAt {
        std::uint64_t frame;
        std::vector<std::uint8_t> bytes; // as sent, or
        std::optional<KeyCode> tap;
    };
    struct SceneStart {
        std::uint64_t retrace = 0; // 0: not seen yet
        machine::Nanoseconds time = 0;
    };

    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    void post_code(const machine::Machine& m, std::uint8_t code) override;
    void output_level(machine::Nanoseconds time, std::uint8_t sample) override;

    void start_session(bool first);
    void replay_if_asked();
    void replay_keys(std::uint64_t frame);
    void deliver_keys(const machine::Machine& m);
    void give(const KeyAt& k);
    bool reached(const machine::Machine& m, std::uint64_t n) const;
    void land(const machine::Machine& m, std::uint64_t n);
    void hold(const machine::Machine& m, std::uint64_t frame);
    void take_input(const machine::Machine& m);
    void play_audio(const machine::Machine& m);
    void restart_audio(machine::Nanoseconds time);
    void update_osd(const machine::Machine& m);
    SeekTarget clamp(SeekTarget target) const;
    bool before(const SeekTarget& target, const machine::Machine& m) const;
    double seek_done(const machine::Machine& m, std::uint64_t n) const;
    void begin_close();
    void program_ended();

    Options options_;        // the first pass's
    Options replay_options_; // the same run without its captures
    PlayerSettings settings_;
    Screen& screen_;
    WallClock& clock_;
    AudioDevice* audio_;
    const StopRequest* stop_;
    ConsoleSink console_;
    std::size_t console_written_ = 0; // by the run, over every pass
    std::size_t console_seen_ = 0;    // in this pass
    std::unique_ptr<Session> session_;
    Pacer pacer_;

    std::vector<KeyAt> keys_;  // every key given so far in this run, in order
    std::size_t next_key_ = 0; // the next one to give again in a replay
    std::vector<KeyAt> pending_keys_;
    bool escape_sent_ = false;
    std::array<SceneStart, kSceneCount + 1> scene_starts_{};
    std::uint64_t first_retrace_ = 0; // the first one shown: seeks go no earlier
    machine::Nanoseconds first_time_ = 0;
    machine::Nanoseconds end_time_ = 0;        // the shut-down's announcement, once seen
    machine::Nanoseconds first_scene_at_ = -1; // its announcement
    std::uint64_t end_retrace_ = 0;

    std::optional<SeekTarget> seeking_;
    struct {
        std::uint64_t retrace = 0;
        machine::Nanoseconds time = 0;
        int scene = 0;
    } seek_from_;                // where the replay of the seek on its way began
    std::uint64_t replayed_ = 0; // retraces of it so far
    bool replay_pending_ = false;
    int steps_ = 0; // retraces still to go forward before holding again
    bool paused_ = false;
    bool closing_ = false;
    bool ended_ = false;
    bool redraw_ = false;
    int scene_ = 0;
    machine::Nanoseconds idle_since_ = -1; // waiting for a key since then
    int replays_ = 0;
    std::uint64_t frame_ = 0;
    std::optional<WallClock::TimePoint> osd_until_;
    std::optional<WallClock::TimePoint> last_scene_start_key_;
    OsdState osd_;

    std::unique_ptr<AudioResampler> resampler_;
    OutputStage stage_;
    machine::Nanoseconds audio_origin_ = 0;
    std::uint8_t last_level_ = 0x80;
    std::vector<std::int16_t> samples_;
};

} // namespace host

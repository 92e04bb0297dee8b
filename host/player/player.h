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
#include "host/audio/output_stage.h"
#include "host/audio/tape_resampler.h"
#include "host/player/pacer.h"
#include "host/player/stop_request.h"
#include "host/session/keys.h"
#include "host/session/options.h"
#include "host/session/scene_catalogue.h"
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

// What a control key does, whatever the front end's keys are; each maps onto the player's
// commands (set_paused, step, seek, set_volume, ...), counted from position().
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
    Slower,      // [
    Faster,      // ]
    NormalSpeed, // Backspace
    Help,        // F1, ? (the keys over the picture)
};

// How a screen got a key of the PC keyboard.
enum class KeyAction {
    Down,
    Repeat, // held down: the keyboard's typematic
    Up,
    Tap, // down and up at once (a terminal knows no key-up)
};

// The speeds Slower and Faster step through; NormalSpeed goes back to 1.
inline constexpr std::array<double, 7> kSpeeds = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 4.0};

// A point of the whole run as --list-scenes and --start-at count it: an observed retrace and
// its time in the whole headless run, whatever a person did at the prompts.
struct Position {
    std::uint64_t retrace = 0; // 0 before the first
    machine::Nanoseconds time = 0;
    int scene = 0; // 0 before the first scene and after the last
};

// One row of the controls table, for help texts and the README.
struct ControlKey {
    Control control;
    const char* key_name; // as key_by_name knows it
    const char* key;      // as a person reads it
    const char* does;
    const char* brief; // for the keys over the picture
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
    double speed = 1;
    bool help = false; // the keys over the picture
    std::string note;  // a short note ("scaling: integer"), "" for none
};
// The keys over the picture (F1): two columns of the controls, briefly.
std::vector<std::string> help_lines();
// "3 credits  0:21.4 / 2:38.9  r1502  paused  vol 70%"
std::string osd_line(const OsdState& osd);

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
    // A retrace the program observed (n counts from the start of the run). A pause asked here
    // holds at this retrace.
    virtual void retrace(const machine::Machine&, std::uint64_t /*n*/) {}
    // Nobody watches any more: the run goes on to its end unseen.
    virtual void closing() {}
    // A seek on its way, every Player::kSeekProgressEvery retraces it replays: the part done,
    // 0 to 1, so that the screen can show it and keep its own events going (it may close the
    // player). Nothing else is drawn until the landing's frame.
    virtual void seeking(double /*done*/) {}
};

// Where a seek goes: a retrace, or the first moment (a frame's start or an observed retrace)
// at or after a time or a scene's start, of the whole run.
struct SeekTarget {
    enum class Kind { Retrace, Time, Scene };
    Kind kind = Kind::Retrace;
    std::uint64_t retrace = 0;
    machine::Nanoseconds time = 0; // with a retrace: the time it was asked as (0: none)
    int scene = 0;
};

struct PlayerSettings {
    int volume = 100; // 0 to 100
    bool muted = false;
    bool osd = false;
    bool loop = false; // at the end start again from the first scene
    bool output_stage = true;
    double speed = 1; // of virtual time against the wall clock, 0.25 to 4
    // The whole run's timeline (the player keeps a copy); made from a run of the options'
    // machine when not given.
    const SceneCatalogue* catalogue = nullptr;
};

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
    // A note stays this long.
    static constexpr std::chrono::milliseconds kNoteShown{2000};

    using ConsoleSink = std::function<void(std::string_view)>;

    // `audio` and `stop` may be null. The options' captures cover the first pass, up to the
    // end or the first backward seek. The console, as --console shows it, goes to `console`,
    // or to standard output; either way once, however often a replay writes it again.
    Player(const Options& options, PlayerSettings settings, Screen& screen, WallClock& clock,
           AudioDevice* audio, const StopRequest* stop, ConsoleSink console = {});
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // What the first run's frames capture writes its pictures with (see Session), given
    // before run().
    void set_picture_writer(PictureWriter write) { write_picture_ = std::move(write); }
    // Plays the program to its end and returns its exit code (throws as Session::run does).
    int run();

    // --- commands: absolute, whoever gives them (keys, the page's buttons, the settings).
    // A seek or step given while a seek is on its way counts from that seek's target.
    void set_paused(bool paused);
    // While paused: `retraces` observed retraces on (back when negative) from position().
    void step(int retraces);
    void seek(SeekTarget target);
    void set_volume(int percent); // clamped to 0..100
    void set_muted(bool muted);
    void set_speed(double speed); // clamped to 0.25..4
    void set_display(bool shown); // on for good, or only for a while after each control
    // A short note in the display for a while: F9's scaling, F12's file.
    void show_note(std::string text);

    // --- keys, as a screen got them: the player's controls act (some repeat when held), the
    // others go to the emulated keyboard as their set-1 scan codes.
    void key(const KeyCode& key, KeyAction action);
    // What a control key does, pressed once.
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
    // Where playing is, or where the seek on its way lands.
    Position position() const;
    const SceneCatalogue& catalogue() const { return catalogue_; }
    double speed() const { return settings_.speed; }
    int volume() const { return settings_.volume; }
    bool muted() const { return settings_.muted; }
    // The program waits at a prompt for a person (virtual time stands still meanwhile).
    bool at_prompt() const { return at_prompt_; }
    // The machine running now (a backward seek replaces it).
    const machine::Machine& machine() const;
    // Ends a console line left open on the terminal, so that a host notice starts a line.
    void end_console_line() {
        if (session_) session_->end_console_line();
    }
    // Fresh machines made for backward seeks so far.
    int replays() const { return replays_; }

  private:
    struct Replay {}; // unwinds the program's run for a backward seek
    struct KeyAt {
        machine::Nanoseconds time;       // virtual time it reached the program
        std::vector<std::uint8_t> bytes; // as sent, or
        std::optional<KeyCode> tap;
    };

    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    void post_code(const machine::Machine& m, std::uint8_t code) override;
    void output_level(machine::Nanoseconds time, std::uint8_t sample) override;

    bool accepting() const;
    void start_session(bool first);
    void replay_if_asked();
    bool replay_keys(machine::Nanoseconds now);
    void deliver_keys(const machine::Machine& m);
    void give(const KeyAt& k);
    void prompt();
    void answer_prompt(const machine::Machine& m);
    bool reached(const machine::Machine& m, std::uint64_t n) const;
    void land(const machine::Machine& m, std::optional<std::uint64_t> n);
    void hold(const machine::Machine& m, std::uint64_t frame);
    void take_input(const machine::Machine& m);
    void play_audio(const machine::Machine& m);
    void restart_audio(machine::Nanoseconds time);
    void listen();
    void update_osd(const machine::Machine& m);
    void shown_a_while();
    SeekTarget resolve(SeekTarget target) const;
    bool before(const SeekTarget& target, const machine::Machine& m) const;
    double seek_done(const machine::Machine& m, std::uint64_t n) const;
    void begin_close();
    void program_ended();

    Options options_;        // the first pass's
    Options replay_options_; // the whole run without its captures
    PlayerSettings settings_;
    SceneCatalogue catalogue_;
    Screen& screen_;
    WallClock& clock_;
    AudioDevice* audio_;
    const StopRequest* stop_;
    ConsoleSink console_;
    std::size_t console_written_ = 0; // by the run, over every pass
    std::size_t console_seen_ = 0;    // in this pass
    std::unique_ptr<Session> session_;
    PictureWriter write_picture_;
    Pacer pacer_;

    std::vector<KeyAt> keys_;  // every key given so far in this run, in order
    std::size_t next_key_ = 0; // the next one to give again in a replay
    std::vector<KeyAt> pending_keys_;
    std::vector<bool> control_held_ = std::vector<bool>(0x200, false);
    bool escape_sent_ = false;
    bool swallow_enter_release_ = false;

    std::optional<SeekTarget> seeking_; // a retrace or a time
    struct {
        std::uint64_t retrace = 0;
        machine::Nanoseconds time = 0;
    } seek_from_;                // where the replay of the seek on its way began
    std::uint64_t replayed_ = 0; // retraces of it so far
    bool replay_pending_ = false;
    int steps_ = 0; // retraces still to go forward before holding again
    bool paused_ = false;
    bool at_prompt_ = false;
    bool closing_ = false;
    bool ended_ = false;
    bool redraw_ = false;
    bool help_ = false;
    int scene_ = 0;
    int replays_ = 0;
    std::optional<WallClock::TimePoint> osd_until_;
    std::optional<WallClock::TimePoint> note_until_;
    std::string note_;
    std::optional<WallClock::TimePoint> last_scene_start_key_;
    OsdState osd_;

    std::unique_ptr<TapeResampler> resampler_;
    OutputStage stage_;
    machine::Nanoseconds audio_origin_ = 0;
    double fill_ = -1; // the device's queue, smoothed, in seconds (< 0: not yet seen)
    double drift_ = 0; // the slow part of the ratio's correction
    std::optional<WallClock::TimePoint> last_fill_at_;
};

} // namespace host

#pragma once
#include "host/audio/audio_output_resampler.h"
#include "host/cli/key_script.h"
#include "host/session/scene_seek.h"
#include "host/session/session.h"
#include "host/web/page_bridge.h"
#include "machine/machine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace host::web {

struct WebSettings {
    int start_at = 0;           // a scene, 1 to 10; 0 for the whole run
    std::vector<KeyEvent> keys; // as --keys
    bool trace = false;         // every observed retrace's line to the browser's console
    bool full_speed = false;    // no pacing and no sound, as fast as the browser goes
    std::uint64_t pause_at = 0; // an observed retrace to pause at (0: none)
    // Where each scene begins in a whole run, from the start of the first one.
    std::array<machine::Nanoseconds, kSceneCount> scene_starts{};
};

// Where a seek lands: a time from the start of the first scene, or an observed retrace.
struct SeekTarget {
    machine::Nanoseconds demo_time = 0;
    std::uint64_t retrace = 0; // when not 0, this instead of the time
};

// The page's player: runs the program with its picture on the canvas and its sound in Web
// Audio, paced to the browser's display frames, with the player's controls. Every run is the
// same, so a seek is a replay: forward, the running machine goes on unseen and silent to the
// target; backward, the run is thrown away and a fresh one goes there from the start.
class WebPlayer : public machine::DisplayObserver,
                  public machine::PostCodeObserver,
                  public machine::AudioSink {
  public:
    explicit WebPlayer(WebSettings settings);

    // Runs the program to its end, seeks included, and returns its exit code. Throws
    // std::runtime_error as Session::run does.
    int run();

    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    void post_code(const machine::Machine& m, std::uint8_t code) override;
    void output_level(machine::Nanoseconds time, std::uint8_t sample) override;

  private:
    struct Restart {
        SeekTarget target;
    };
    class TraceLines : public machine::DisplayObserver {
      public:
        void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    };

    Options session_options(bool first_run) const;
    void begin_run(Session& session, bool first_run);
    machine::Nanoseconds demo_time(const machine::Machine& m) const;
    bool unseen() const;
    void take_inputs(const machine::Machine& m);
    void control(const machine::Machine& m, const PageInput& input);
    void seek(const machine::Machine& m, SeekTarget target);
    void land(const machine::Machine& m);
    void end_scenes(const machine::Machine& m);
    void hold_while_paused(const machine::Machine& m, std::uint64_t frame);
    void pace(const machine::Machine& m, std::uint64_t frame);
    void keep_page_responsive(const machine::Machine& m, std::uint64_t frame);
    void show(const machine::Machine& m, std::uint64_t frame);
    void report(const machine::Machine& m);
    void start_sound(machine::Nanoseconds at);
    void stop_sound() { resampler_.reset(); }

    WebSettings settings_;
    Session* session_ = nullptr;
    TraceLines trace_;

    // The run in progress.
    std::optional<machine::Nanoseconds> first_scene_at_;
    int scene_ = 0;
    bool scenes_over_ = false;
    machine::Nanoseconds scenes_over_at_ = 0;
    std::optional<SeekTarget> seeking_;

    // Kept across seeks.
    bool paused_ = false;

    // Pacing.
    bool paced_ = false;
    double origin_wall_ms_ = 0;
    machine::Nanoseconds origin_virtual_ = 0;
    double last_yield_ms_ = 0;

    // Sound, in the times the session's audio sinks count.
    std::optional<LevelResampler> resampler_;
    machine::Nanoseconds sound_origin_ = 0;
    std::uint8_t level_ = 0x80;
    std::vector<std::int16_t> samples_;

    machine::IndexedImage indexed_;
    std::vector<std::uint8_t> rgba_;
};

} // namespace host::web

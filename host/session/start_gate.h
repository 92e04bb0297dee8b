#pragma once
#include "host/session/moment.h"
#include "machine/machine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// The gate of --start-at: holds the host's captures back until the program announces the
// scene to start at (or the moment comes), so that everything before it runs silent and unseen.
// Without a scene it is open from the start. Display observers added here see only what comes after
// that point; the retrace numbers they see still count from the beginning of the run.
class StartGate : public machine::PostCodeObserver, public machine::DisplayObserver {
  public:
    // scene 0: the whole run.
    explicit StartGate(int scene) : scene_(scene), reached_(scene == 0) {}
    // From the first observed retrace at or after `moment` of the whole run (a retrace number
    // or a virtual time); a scene, when given, counts instead.
    StartGate(int scene, Moment moment)
        : scene_(scene), moment_(scene == 0 ? moment : Moment{}),
          reached_(scene == 0 && moment == Moment{}) {}
    // Watches the machine's POST port and passes its display on to the observers added here.
    void attach(machine::Machine& machine);

    int scene() const { return scene_; }
    // Everything from the start passes.
    bool whole_run() const { return scene_ == 0 && moment_ == Moment{}; }
    // What was asked, for messages: "scene credits began", "retrace 5000".
    std::string target_text() const;
    bool reached() const { return reached_; }
    // Virtual time at which the scene was announced (0 for the whole run).
    machine::Nanoseconds reached_at() const { return reached_at_; }
    // Time counted from that point, as audio captures count it.
    machine::Nanoseconds since_reached(machine::Nanoseconds time) const {
        return time > reached_at_ ? time - reached_at_ : 0;
    }
    // Observed retraces before that point.
    std::uint64_t retraces_before() const { return retraces_before_; }

    void add_display_observer(machine::DisplayObserver& observer) {
        observers_.push_back(&observer);
    }
    // Called once when the scene is announced.
    void set_on_reached(std::function<void()> callback) { on_reached_ = std::move(callback); }

    void post_code(const machine::Machine& m, std::uint8_t code) override;
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    void frame_started(const machine::Machine& m, std::uint64_t frame) override;

  private:
    void reach(const machine::Machine& m, std::uint64_t retraces_before);

    int scene_;
    Moment moment_;
    bool reached_;
    machine::Nanoseconds reached_at_ = 0;
    std::uint64_t retraces_before_ = 0;
    std::vector<machine::DisplayObserver*> observers_;
    std::function<void()> on_reached_;
};

// Passes the card's output on from the gate's opening, with times counted from there, so that an
// audio capture begins where the scene does, with the level the card holds at that moment.
// For the whole run it passes everything on as it is.
class GatedAudio : public machine::AudioSink {
  public:
    GatedAudio(const StartGate& gate, machine::AudioSink& inner) : gate_(gate), inner_(inner) {}
    void output_level(machine::Nanoseconds time, std::uint8_t sample) override;
    // Hands on the level held at the opening, if nothing has changed it since.
    void flush();
    // The level the card holds, for one that reported to nobody for a while.
    void hold(std::uint8_t level) {
        if (!started_) level_ = level;
    }

  private:
    const StartGate& gate_;
    machine::AudioSink& inner_;
    std::uint8_t level_ = 0x80;
    bool started_ = false;
};

} // namespace host

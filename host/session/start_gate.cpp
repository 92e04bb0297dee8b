#include "host/session/start_gate.h"
#include "host/session/scene_names.h"

#include <cstdio>
#include <string>

namespace host {

void StartGate::attach(machine::Machine& machine) {
    machine.add_post_code_observer(*this);
    machine.add_display_observer(*this);
}

std::string StartGate::target_text() const {
    if (scene_ != 0) return "scene " + std::string(scene_name(scene_)) + " began";
    if (moment_.is_retrace()) return "retrace " + std::to_string(moment_.at_retrace);
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s of virtual time",
                  static_cast<double>(moment_.time) / 1e9);
    return text;
}

void StartGate::reach(const machine::Machine& m, std::uint64_t retraces_before) {
    reached_ = true;
    reached_at_ = m.now();
    retraces_before_ = retraces_before;
    if (on_reached_) on_reached_();
}

void StartGate::post_code(const machine::Machine& m, std::uint8_t code) {
    if (reached_ || scene_ == 0 || code != scene_) return;
    reach(m, m.retraces_observed());
}

void StartGate::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    if (!reached_ && scene_ == 0 &&
        (moment_.is_retrace() ? n >= moment_.at_retrace : m.now() >= moment_.time))
        reach(m, n - 1);
    if (!reached_) return;
    for (machine::DisplayObserver* o : observers_) o->retrace_observed(m, n);
}

void StartGate::frame_started(const machine::Machine& m, std::uint64_t frame) {
    if (!reached_) return;
    for (machine::DisplayObserver* o : observers_) o->frame_started(m, frame);
}

// The card reports its level a little late, so a change from before the opening can still
// come in after it; it counts for the level held there.
void GatedAudio::output_level(machine::Nanoseconds time, std::uint8_t sample) {
    if (gate_.whole_run()) return inner_.output_level(time, sample);
    if (!gate_.reached() || time <= gate_.reached_at()) {
        level_ = sample;
        return;
    }
    flush();
    inner_.output_level(gate_.since_reached(time), sample);
}

void GatedAudio::flush() {
    if (started_ || !gate_.reached() || gate_.whole_run()) return;
    started_ = true;
    inner_.output_level(0, level_);
}

} // namespace host

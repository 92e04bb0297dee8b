#include "host/session/scene_seek.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>

namespace host {

namespace {

constexpr std::array<std::string_view, kSceneCount> kSceneNames = {
    "power_on",  "title_flame",      "credits",   "block_mosaic", "rotating_slogan",
    "starburst", "rotating_picture", "greetings", "falling_sand", "power_off"};

} // namespace

std::string_view scene_name(int scene) {
    if (scene < 1 || scene > kSceneCount) return {};
    return kSceneNames[static_cast<std::size_t>(scene - 1)];
}

std::optional<int> parse_scene(std::string_view text) {
    for (int s = 1; s <= kSceneCount; ++s)
        if (text == scene_name(s)) return s;
    int number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc{} && end == text.data() + text.size() && number >= 1 &&
        number <= kSceneCount)
        return number;
    return std::nullopt;
}

std::string scene_list() {
    std::string list;
    for (int s = 1; s <= kSceneCount; ++s) {
        if (s > 1) list += ", ";
        list += scene_name(s);
    }
    return list;
}

void SceneSeek::attach(machine::Machine& machine) {
    machine.add_post_code_observer(*this);
    machine.add_display_observer(*this);
}

std::string SceneSeek::target_text() const {
    if (scene_ != 0) return "scene " + std::string(scene_name(scene_)) + " began";
    if (moment_.is_retrace()) return "retrace " + std::to_string(moment_.at_retrace);
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s of virtual time",
                  static_cast<double>(moment_.time) / 1e9);
    return text;
}

void SceneSeek::reach(const machine::Machine& m, std::uint64_t retraces_before) {
    reached_ = true;
    reached_at_ = m.now();
    retraces_before_ = retraces_before;
    if (on_reached_) on_reached_();
}

void SceneSeek::post_code(const machine::Machine& m, std::uint8_t code) {
    if (reached_ || scene_ == 0 || code != scene_) return;
    reach(m, m.retraces_observed());
}

void SceneSeek::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    if (!reached_ && scene_ == 0 &&
        (moment_.is_retrace() ? n >= moment_.at_retrace : m.now() >= moment_.time))
        reach(m, n - 1);
    if (!reached_) return;
    for (machine::DisplayObserver* o : observers_) o->retrace_observed(m, n);
}

void SceneSeek::frame_started(const machine::Machine& m, std::uint64_t frame) {
    if (!reached_) return;
    for (machine::DisplayObserver* o : observers_) o->frame_started(m, frame);
}

// The card reports its level a little late, so a change from before the seek point can still
// come in after it; it counts for the level held there.
void SeekAudio::output_level(machine::Nanoseconds time, std::uint8_t sample) {
    if (seek_.whole_run()) return inner_.output_level(time, sample);
    if (!seek_.reached() || time <= seek_.reached_at()) {
        level_ = sample;
        return;
    }
    flush();
    inner_.output_level(seek_.since_reached(time), sample);
}

void SeekAudio::flush() {
    if (started_ || !seek_.reached() || seek_.whole_run()) return;
    started_ = true;
    inner_.output_level(0, level_);
}

} // namespace host

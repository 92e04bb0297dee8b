#pragma once
// The timeline of the whole run: where each scene begins and how long it lasts, every observed
// retrace's time and the run's length, from one silent headless run. Every run with the same
// machine settings is the same, so one run tells it for all, whatever a person does at the
// prompts; the display, the page's timeline, --list-scenes and the benchmarks read it here.
#include "host/session/options.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct CatalogueScene {
    int number = 0;                  // 1 to 10, as the program announces it
    std::string_view name;           // its procedure without "_scene"
    std::uint64_t first_retrace = 0; // the first observed retrace at or after its start
    machine::Nanoseconds start = 0;  // virtual time of its announcement
    machine::Nanoseconds length = 0; // to the next announcement
    friend bool operator==(const CatalogueScene&, const CatalogueScene&) = default;
};

class SceneCatalogue {
  public:
    SceneCatalogue() = default;
    // `retrace_times[n - 1]`: the time of observed retrace n; `length`: the shut-down's
    // announcement, where the last scene ends.
    SceneCatalogue(std::vector<CatalogueScene> scenes,
                   std::vector<machine::Nanoseconds> retrace_times, machine::Nanoseconds length);

    bool empty() const { return scenes_.empty(); }
    std::span<const CatalogueScene> scenes() const { return scenes_; }
    // Scene 1 to 10; nullptr for another number or a run that did not reach it.
    const CatalogueScene* scene(int number) const;
    // From power-on to the end of the last scene.
    machine::Nanoseconds length() const { return length_; }
    // Observed retraces up to the end of the last scene (the last one at its very end).
    std::uint64_t retraces() const { return retrace_times_.size(); }
    // The time of observed retrace n (1 to retraces(); clamped).
    machine::Nanoseconds retrace_time(std::uint64_t n) const;
    // The first observed retrace at or after time t (retraces() + 1 past the last one).
    std::uint64_t retrace_at(machine::Nanoseconds t) const;
    // The scene playing at time t or at retrace n (0 before the first and after the last).
    int scene_at(machine::Nanoseconds t) const;
    int scene_at_retrace(std::uint64_t n) const;

    // The table --list-scenes prints: a header line and one line per scene.
    std::string table() const;
    // As the page reads it (see from_json).
    std::string json() const;
    // Throws std::invalid_argument for text that json() did not write.
    static SceneCatalogue from_json(std::string_view text);

    friend bool operator==(const SceneCatalogue&, const SceneCatalogue&) = default;

  private:
    std::vector<CatalogueScene> scenes_;
    std::vector<machine::Nanoseconds> retrace_times_;
    machine::Nanoseconds length_ = 0;
};

// A run with the options' machine settings (captures, keys and --start-at are ignored).
SceneCatalogue make_scene_catalogue(const Options& options);
// The same, made once per process for each machine setting.
const SceneCatalogue& scene_catalogue(const Options& options);

} // namespace host

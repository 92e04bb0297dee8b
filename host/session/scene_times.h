#pragma once
// When each scene begins and how long it lasts, from a silent headless run: every run is the
// same, so one run tells it for all.
#include "host/session/options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct SceneTime {
    int scene = 0;                   // 1 to 10
    std::uint64_t first_retrace = 0; // the first observed retrace at or after its start
    machine::Nanoseconds start = 0;  // virtual time of its announcement
    machine::Nanoseconds length = 0; // to the next announcement
};

// A run with the given machine settings (captures, keys and --start-at are ignored).
std::vector<SceneTime> time_scenes(const Options& options);

// The table --list-scenes prints, a header line and one line per scene.
std::string scene_table(const std::vector<SceneTime>& scenes);

} // namespace host

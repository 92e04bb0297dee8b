#pragma once
#include "host/session/options.h"

#include <cstdint>
#include <string>

namespace host {

struct TimedemoResult {
    std::uint64_t retraces = 0; // observed by the program
    double virtual_seconds = 0;
    double wall_seconds = 0;
    double speed() const { return wall_seconds > 0 ? virtual_seconds / wall_seconds : 0; }
};

// "timedemo: 12345 retraces, 176.147 virtual s, 0.873 wall s, 201.8 times real time"
std::string timedemo_line(const TimedemoResult& result);

// A headless run without captures or console mirror, measured from the start (or from the
// scene of --start-at) to the end. Returns the program's exit code.
int run_timedemo(const Options& options, TimedemoResult& result);

} // namespace host

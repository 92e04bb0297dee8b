#pragma once
// The reference: the retrace trace of a whole run that was checked frame by frame against an
// independent implementation (tests/data/reference_trace.txt), and whole runs to compare with it.
#include "machine/machine.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

struct Scene {
    std::string name;
    std::uint64_t first = 0, last = 0; // observed retraces, counted from the start of the run
    std::uint32_t crc = 0;             // of its trace lines, each ended by a newline
    std::map<std::uint64_t, std::string> lines; // some of them, "N picture-CRC DAC-CRC"
};

struct Trace {
    std::uint64_t retraces = 0;
    std::uint32_t crc = 0; // of the whole trace
    std::vector<Scene> scenes;
    const Scene& scene(std::string_view name) const;
};

const Trace& trace();

// The trace lines of a whole run from power-on, headless with Enter at each prompt, ended
// with Escape after retrace `last` (all of it when 0).
std::vector<std::string> run_trace(std::uint64_t last = 0, machine::BusCosts costs = {});

std::uint32_t crc_of(const std::vector<std::string>& lines, std::uint64_t first,
                     std::uint64_t last);

// What differs between a run's lines and a scene of the reference; empty when they agree.
std::string compare_scene(const std::vector<std::string>& run, const Scene& scene);

} // namespace reference

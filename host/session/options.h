#pragma once
#include "host/session/keys.h"
#include "host/session/moment.h"
#include "machine/machine.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class ConsoleMirror { Utf8, Raw };

// One run on a fresh machine: its machine, its keys, where it starts and stops, what it
// captures. How it is shown is the front end's own (window/, terminal/, record/, player/).
struct Options {
    std::vector<KeyEvent> keys;
    // How long a prompt waits before Enter is pressed at it, when no script key is to come.
    machine::Nanoseconds prompt_patience = 200 * machine::kMillisecond;
    std::optional<std::filesystem::path> trace;
    std::optional<std::filesystem::path> frames;
    std::uint64_t frame_first = 1;
    std::uint64_t frame_last = UINT64_MAX;
    std::filesystem::path dir = ".";
    unsigned memory_kb = 640;
    machine::BusCosts costs;
    ConsoleMirror console = ConsoleMirror::Utf8;
    // --- sound
    std::optional<std::filesystem::path> wav;
    bool wav_output_stage = false;      // what the loudspeaker gets instead of the exact levels
    std::optional<std::string> blaster; // the environment's BLASTER for this run
    machine::SoundCardConfig sound_card;

    // Where the run starts and stops.
    int start_at = 0;              // the scene to start at, 1 to 10; 0 for the whole run
    Moment start_at_moment;        // or a retrace or time of the whole run, when start_at is 0
    std::optional<Moment> stop_at; // the run ends at this retrace or time of the whole run
};

} // namespace host

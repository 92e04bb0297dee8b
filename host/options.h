#pragma once
#include "host/key_script.h"
#include "host/window_screenshots.h"
#include "machine/machine.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class ConsoleMirror { Utf8, Raw };

struct Options {
    bool headless = false;
    std::vector<KeyEvent> keys;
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
    std::optional<std::string> blaster; // the environment's BLASTER for this run
    machine::SoundCardConfig sound_card;

    // The window (not with --headless).
    int scale = 0; // 0: from the desktop's size
    bool fullscreen = false;
    std::filesystem::path screenshots = "screenshots";
    std::vector<ScreenshotMoment> screenshot_at; // a testing aid
    bool audio_stats = false;
    bool terminal = false; // play in the terminal instead of a window

    // Video export, timedemo and scene seek.
    std::optional<std::filesystem::path> record;
    int record_width = 1280;
    int record_height = 960;
    std::string record_preset;     // empty: tuned for this picture
    std::string ffmpeg = "ffmpeg"; // the program --record runs
    bool timedemo = false;
    int start_at = 0; // the scene to start at, 1 to 10; 0 for the whole run
};

struct ParsedCommandLine {
    std::optional<Options> options; // empty: exit now with exit_code
    int exit_code = 0;
};

// "none", or the card's settings in the style of BLASTER: "A220 I5 D1" (any of the three,
// base port in hex from 200h to 2F0h, IRQ 2 to 7, DMA channel 0 to 3; the rest as default).
// Throws std::invalid_argument with a one-line message.
machine::SoundCardConfig parse_sound_card(std::string_view text);

// Prints help, the version or a one-line error itself.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

} // namespace host

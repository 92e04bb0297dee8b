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

    // The window (not with --headless).
    int scale = 0; // 0: from the desktop's size
    bool fullscreen = false;
    std::filesystem::path screenshots = "screenshots";
    std::vector<ScreenshotMoment> screenshot_at; // a testing aid
    bool audio_stats = false;
    bool terminal = false; // play in the terminal instead of a window
};

struct ParsedCommandLine {
    std::optional<Options> options; // empty: exit now with exit_code
    int exit_code = 0;
};

// Prints help, the version or a one-line error itself.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

} // namespace host

#pragma once
#include "host/picture/look.h"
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

// Everything a run is asked to do, as the command line gives it.
struct Options {
    bool headless = false;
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

    // The window (not with --headless).
    int scale = 0; // 0: from the desktop's size
    bool fullscreen = false;
    std::filesystem::path screenshots = "screenshots";
    bool screenshot_native = false;    // F12 saves the 320 x 200 picture rather than the window's
    std::vector<Moment> screenshot_at; // a testing aid
    bool audio_stats = false;
    bool terminal = false; // play in the terminal instead of a window
    picture::Look look;    // the window's scaling and CRT look (keys change them)

    // Video export, timedemo and scene seek.
    std::optional<std::filesystem::path> record;
    int record_width = 1280;
    int record_height = 960;
    std::string record_preset;         // empty: tuned for this picture
    std::string record_codec = "h264"; // or "ffv1", lossless
    picture::Look record_look;
    std::string ffmpeg = "ffmpeg"; // the program --record runs
    bool timedemo = false;
    int start_at = 0;       // the scene to start at, 1 to 10; 0 for the whole run
    Moment start_at_moment; // or a retrace or time of the whole run, when start_at is 0

    // The player (window and terminal).
    int volume = 100; // percent
    bool mute = false;
    bool osd = false;  // the on-screen display on from the start
    bool loop = false; // at the end, the first scene again instead of the shut-down
    double speed = 1;  // virtual time against the wall clock, 0.25 to 4 (the sound's pitch too)
};

} // namespace host

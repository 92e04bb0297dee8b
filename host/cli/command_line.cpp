#include "host/cli/command_line.h"

#include "host/cli/key_script.h"
#include "host/cli/moment.h"

#include "host/record/record_options.h"
#include "host/session/scene_seek.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>

#ifndef GLOBZ_VERSION
#define GLOBZ_VERSION "dev"
#endif

namespace host {

namespace {

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_range(const std::string& text) {
    auto dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::uint64_t a = 0, b = 0;
    auto [pa, ea] = std::from_chars(text.data(), text.data() + dash, a);
    auto [pb, eb] = std::from_chars(text.data() + dash + 1, text.data() + text.size(), b);
    if (ea != std::errc{} || eb != std::errc{} || pa != text.data() + dash ||
        pb != text.data() + text.size() || a == 0 || b < a)
        return std::nullopt;
    return std::pair{a, b};
}

// A number of the given base, all of the text.
std::optional<unsigned> parse_number(std::string_view text, int base) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int fail(const std::string& message) {
    std::cerr << "globz: " << message << " (see --help)\n";
    return 2;
}

} // namespace

machine::SoundCardConfig parse_sound_card(std::string_view text) {
    machine::SoundCardConfig card;
    if (text == "none") {
        card.present = false;
        return card;
    }
    auto bad = [&](const std::string& why) {
        return std::invalid_argument("--sound-card \"" + std::string(text) + "\": " + why);
    };
    const std::string kForm = "expected none, or fields A, I and D such as \"A220 I5 D1\"";
    std::string seen;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = std::min(text.find(' ', i), text.size());
        std::string_view field = text.substr(i, end - i);
        i = end;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
        if (seen.find(letter) != std::string::npos)
            throw bad(std::string("two ") + letter + " fields");
        seen.push_back(letter);
        std::string_view digits = field.substr(1);
        if (letter == 'A') {
            auto port = parse_number(digits, 16);
            if (!port || *port < 0x200 || *port > 0x2F0 || *port % 0x10)
                throw bad("the base port is A200 to A2F0 in steps of 10h");
            card.base_port = static_cast<std::uint16_t>(*port);
        } else if (letter == 'I') {
            auto irq = parse_number(digits, 10);
            if (!irq || *irq < 2 || *irq > 7) throw bad("the interrupt line is I2 to I7");
            card.irq = static_cast<std::uint8_t>(*irq);
        } else if (letter == 'D') {
            auto dma = parse_number(digits, 10);
            if (!dma || *dma > 3) throw bad("the DMA channel is D0 to D3");
            card.dma = static_cast<std::uint8_t>(*dma);
        } else {
            throw bad(kForm);
        }
    }
    if (seen.empty()) throw bad(kForm);
    return card;
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    Options o;
    CLI::App app{"globz: plays the globz demo on an emulated 1990s PC", "globz"};
    app.set_version_flag("--version", std::string("globz ") + GLOBZ_VERSION);

    std::string keys, frame_range, console = "utf8";
    std::string trace, frames, dir;
    std::string wav, blaster, sound_card;
    auto* headless = app.add_flag("--headless", o.headless,
                                  "Run with no window or audio device, as fast as possible");
    app.add_option("--keys", keys,
                   "Key events, e.g. \"enter@2.5s escape@r1200 space-down@3s space-up@4s\"; "
                   "Enter is pressed at each prompt when no timed key is still to come");
    app.add_option("--trace", trace,
                   "Write one line per observed retrace: N, picture CRC, DAC CRC");
    app.add_option("--frames", frames,
                   "Write a PNG of the display at each observed retrace into DIR");
    app.add_option("--frame-range", frame_range,
                   "Only these observed retraces for --frames, e.g. 100-200");
    app.add_option("--dir", dir,
                   "Host directory mounted as the DOS current directory (default: .)");
    app.add_option("--memory", o.memory_kb, "Conventional memory in KB")
        ->check(
            CLI::Range(machine::Machine::kMinConventionalKb, machine::Machine::kMaxConventionalKb));
    app.add_option("--port-cost", o.costs.port_access, "Nanoseconds per I/O port access")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--pixel-cost", o.costs.display_byte,
                   "Nanoseconds per single byte written into display memory")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--block-cost", o.costs.display_block_byte,
                   "Nanoseconds per byte of a block write into display memory")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--console", console, "Console mirror on standard output: utf8 or raw")
        ->check(CLI::IsMember({"utf8", "raw"}));
    app.add_option("--wav", wav,
                   "Write everything the sound card plays to FILE: 16-bit mono WAV at 44100 Hz");
    CLI::Option* blaster_option =
        app.add_option("--blaster", blaster,
                       "The BLASTER variable of the DOS environment for this run, even empty "
                       "(default: the host's BLASTER if set, else one that matches the card)");
    blaster_option->expected(0, 1); // --blaster= alone gives the empty value
    app.add_option("--sound-card", sound_card,
                   "The emulated card: none, or e.g. \"A220 I5 D1\" (default A220 I7 D1)");

    // The window.
    std::string screenshot_at, screenshots;
    app.add_option("--scale", o.scale,
                   "Initial window size in steps of 320 x 240 (default: from the desktop)")
        ->check(CLI::Range(1, 16))
        ->excludes(headless);
    app.add_flag("--fullscreen", o.fullscreen, "Start full screen (Alt+Enter or F11 toggles)")
        ->excludes(headless);
    app.add_option("--screenshots", screenshots,
                   "Folder for the F12 screenshots (default: screenshots)")
        ->excludes(headless);
    app.add_option("--screenshot-at", screenshot_at,
                   "Testing aid: save a screenshot by itself at observed retraces or virtual "
                   "times, e.g. \"r120 2.5s\"")
        ->excludes(headless);
    // The terminal.
    app.add_flag("--terminal", o.terminal,
                 "Play in this terminal (half-block pictures, 24-bit colour when COLORTERM says "
                 "so); also chosen by itself when there is no display")
        ->excludes(headless);
    app.add_flag("--audio-stats", o.audio_stats,
                 "At the end, one line on standard error: audio rate, most latency, underruns")
        ->excludes(headless);

    // Video export, timedemo and scene seek.
    std::string record, record_size, start_at;
    app.add_option("--record", record,
                   "Write the run to a video file (MP4 unless the extension names another "
                   "container), headless and as fast as it goes");
    app.add_option("--record-size", record_size,
                   "Picture size of --record, WxH (default 1280x960)");
    app.add_option("--record-preset", o.record_preset,
                   "x264 preset of --record, ultrafast to veryslow (default: one tuned for "
                   "this picture, fast and small)")
        ->check(CLI::IsMember(x264_presets()));
    app.add_flag("--timedemo", o.timedemo,
                 "Run headless with no captures and print the speed as a multiple of real time");
    app.add_option("--start-at", start_at,
                   "Go fast, silent and unseen to this scene, then on as asked: a name "
                   "(power_on, title_flame, ... power_off) or its number 1 to 10; or to a "
                   "retrace (r5000) or a time in the whole run (95s, 1:35)");

    // The player's controls from the start.
    app.add_option("--volume", o.volume, "Sound volume in percent (default 100)")
        ->check(CLI::Range(0, 100))
        ->excludes(headless);
    app.add_flag("--mute", o.mute, "Start with the sound muted (m unmutes)")->excludes(headless);
    app.add_flag("--osd", o.osd, "Start with the on-screen display on (Tab toggles it)")
        ->excludes(headless);
    app.add_flag("--loop", o.loop,
                 "At the end of the demo start again from the first scene; Escape still ends it")
        ->excludes(headless);
    auto* wav_stage =
        app.add_flag("--wav-output-stage", o.wav_output_stage,
                     "Write to --wav what the loudspeaker gets (the card's DC-blocking and "
                     "reconstruction filters) instead of the card's exact levels");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (auto nl = what.find('\n'); nl != std::string::npos) what.resize(nl);
        return {std::nullopt, fail(what)};
    }

    try {
        o.keys = parse_key_script(keys);
    } catch (const std::invalid_argument& e) {
        return {std::nullopt, fail(e.what())};
    }
    try {
        o.screenshot_at = parse_moments(screenshot_at, "screenshot moment");
    } catch (const std::invalid_argument& e) {
        return {std::nullopt, fail(e.what())};
    }
    if (!screenshots.empty()) o.screenshots = screenshots;
    if (!frame_range.empty()) {
        auto range = parse_range(frame_range);
        if (!range) return {std::nullopt, fail("--frame-range takes A-B with 1 <= A <= B")};
        o.frame_first = range->first;
        o.frame_last = range->second;
    }
    o.console = console == "raw" ? ConsoleMirror::Raw : ConsoleMirror::Utf8;
    if (blaster_option->count() > 0) o.blaster = blaster;
    if (!sound_card.empty()) {
        try {
            o.sound_card = parse_sound_card(sound_card);
        } catch (const std::invalid_argument& e) {
            return {std::nullopt, fail(e.what())};
        }
    }
    if (!wav.empty()) o.wav = wav;
    if (!trace.empty()) o.trace = trace;
    if (!frames.empty()) o.frames = frames;
    if (!dir.empty()) o.dir = dir;
    if (!record.empty()) o.record = record;
    if (!record_size.empty()) {
        auto size = parse_frame_size(record_size);
        if (!size) return {std::nullopt, fail("--record-size takes WxH, even, 64x48 to 7680x4320")};
        o.record_width = size->width;
        o.record_height = size->height;
    }
    if (!start_at.empty()) {
        if (auto scene = parse_scene(start_at)) {
            o.start_at = *scene;
        } else {
            try {
                o.start_at_moment = parse_moment(start_at);
            } catch (const std::invalid_argument& e) {
                return {std::nullopt,
                        fail("--start-at takes 1 to 10, one of " + scene_list() +
                             ", a retrace (r5000) or a time (95s, 1:35): " + e.what())};
            }
        }
    }
    if (wav_stage->count() > 0 && wav.empty())
        return {std::nullopt, fail("--wav-output-stage needs --wav FILE")};
    if (o.timedemo && (o.record || o.trace || o.frames || o.wav))
        return {std::nullopt, fail("--timedemo runs without captures")};

    std::error_code ec;
    if (!std::filesystem::is_directory(o.dir, ec))
        return {std::nullopt, fail("--dir " + o.dir.string() + " is not a directory")};
    return {std::move(o), 0};
}

} // namespace host

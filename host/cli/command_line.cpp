#include "host/cli/command_line.h"

#include "host/cli/data_folder.h"
#include "host/cli/help_formatter.h"
#include "host/cli/near_miss.h"
#include "host/cli/run_reach.h"
#include "host/cli/settings_file.h"
#include "host/session/key_script.h"
#include "host/session/moment.h"
#include "host/session/printable.h"

#include "host/image/staged_file.h"
#include "host/record/animated_picture.h"
#include "host/record/record_options.h"
#include "host/session/scene_catalogue.h"
#include "host/session/scene_names.h"

#include "build_info.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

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
    std::cerr << "globz: " << printable(message, 1000) << " (see --help)\n";
    return 2;
}

// How --help shows each option: its group, the placeholder of what it takes, and whether the
// settings file may set it. A new option gets a line here (the help test checks for it);
// making an option a setting is a change of its last field.
struct OptionHelp {
    const char* name;
    const char* group;
    const char* placeholder;
    bool setting;
};
constexpr const char* kGeneral = "General";
constexpr const char* kPlaying = "Playing";
constexpr const char* kWindow = "Window";
constexpr const char* kTerminal = "Terminal";
constexpr const char* kCaptures = "Captures";
constexpr const char* kRecording = "Recording";
constexpr const char* kMachine = "Machine";
constexpr const char* kSettings = "Settings";
constexpr OptionHelp kOptionHelp[] = {
    {"help", kGeneral, "", false},
    {"version", kGeneral, "", false},
    {"list-scenes", kGeneral, "", false},
    {"headless", kPlaying, "", false},
    {"keys", kPlaying, "SCRIPT", false},
    {"start-at", kPlaying, "WHERE", false},
    {"stop-at", kPlaying, "MOMENT", false},
    {"volume", kPlaying, "PERCENT", true},
    {"mute", kPlaying, "", true},
    {"osd", kPlaying, "", true},
    {"inspector", kPlaying, "", false},
    {"loop", kPlaying, "", false},
    {"speed", kPlaying, "X", true},
    {"dir", kPlaying, "DIR", false},
    {"timedemo", kPlaying, "", false},
    {"audio-stats", kPlaying, "", false},
    {"scale", kWindow, "N", true},
    {"fullscreen", kWindow, "", true},
    {"screenshots", kWindow, "DIR", true},
    {"screenshot-size", kWindow, "window|native", true},
    {"screenshot-at", kWindow, "MOMENTS", false},
    {"scaling", kWindow, "integer|sharp|fit", true},
    {"crt", kWindow, "", true},
    {"terminal", kTerminal, "", false},
    {"trace", kCaptures, "FILE", false},
    {"frames", kCaptures, "DIR", false},
    {"frame-range", kCaptures, "A-B", false},
    {"wav", kCaptures, "FILE", false},
    {"wav-output-stage", kCaptures, "", false},
    {"console", kCaptures, "utf8|raw", false},
    {"record", kRecording, "FILE", false},
    {"record-size", kRecording, "WxH", true},
    {"record-preset", kRecording, "PRESET", true},
    {"record-codec", kRecording, "h264|ffv1", true},
    {"record-inspector", kRecording, "", false},
    {"record-hold", kRecording, "SECONDS", false},
    {"record-scaling", kRecording, "integer|sharp|fit", true},
    {"record-crt", kRecording, "", true},
    {"memory", kMachine, "KB", false},
    {"port-cost", kMachine, "NS", false},
    {"pixel-cost", kMachine, "NS", false},
    {"block-cost", kMachine, "NS", false},
    {"blaster", kMachine, "VALUE", false},
    {"sound-card", kMachine, "CARD", false},
    {"config", kSettings, "FILE", false},
    {"print-config", kSettings, "", false},
    {"save-config", kSettings, "", false},
};

// An option a setting cannot go with, such as --scale with --headless.
struct Conflict {
    CLI::Option* setting;
    CLI::Option* other;
};

// Returns the conflicts of the settings, which only count when the setting comes from the
// command line: a window's size in the settings file does not stop a headless run.
std::vector<Conflict> describe_options(CLI::App& app) {
    std::vector<Conflict> conflicts;
    for (CLI::Option* opt : app.get_options()) {
        const std::string name = opt->get_lnames().empty() ? "" : opt->get_lnames().front();
        const OptionHelp* help = nullptr;
        for (const OptionHelp& h : kOptionHelp)
            if (name == h.name) help = &h;
        if (!help) {
            opt->group("Other")->configurable(false);
            continue;
        }
        opt->group(help->group);
        if (*help->placeholder) opt->type_name(help->placeholder);
        if (name == "config") continue; // CLI11's own
        opt->configurable(help->setting);
        if (!help->setting) continue;
        opt->capture_default_str();
        for (CLI::Option* other : opt->get_excludes()) { // a copy: the loop changes it
            conflicts.push_back({opt, other});
            opt->remove_excludes(other);
            other->remove_excludes(opt);
        }
    }
    return conflicts;
}

std::vector<std::string> long_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* opt : app.get_options())
        for (const std::string& name : opt->get_lnames()) names.push_back(name);
    return names;
}

// CLI11's message for arguments it did not expect, with a guess at what was meant.
std::string unexpected(const CLI::App& app, const std::string& what) {
    for (const std::string& arg : app.remaining()) {
        if (!arg.starts_with("--")) continue;
        std::string typed = arg.substr(0, arg.find('='));
        if (auto meant = near_miss(typed.substr(2), long_names(app)))
            return "unknown option " + typed + "; did you mean --" + *meant + "?";
        return "unknown option " + typed;
    }
    return what;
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

namespace {

// Writes the settings file through a staged write, making its folder first, so that the old
// file stays whole until the new one is.
void save_settings(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        throw std::runtime_error("cannot make the folder " + file.parent_path().string() + ": " +
                                 ec.message());
    StagedFile staged(file);
    {
        std::ofstream out(staged.path(), std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    staged.commit();
}

// One attempt at the command line, with or without the settings file. `settings_fault` says
// whether a failure came from the file.
ParsedCommandLine parse(int argc, const char* const* argv, bool read_settings,
                        bool& settings_fault) {
    CommandLine asked;
    Options& o = asked.run;
    WindowOptions& w = asked.window;
    RecordOptions& rec = asked.record;
    CLI::App app{"globz plays the globz demo, a 1990s DOS program, on an emulated PC: in a "
                 "window, in the terminal, headless or into a video file.",
                 "globz"};
    app.set_version_flag("--version", std::string("globz ") + build_info::kVersion + "\ncommit " +
                                          build_info::kCommit + ", " + build_info::kBuildType +
                                          " build");

    std::string keys, frame_range, console = "utf8";
    std::string trace, frames, dir;
    std::string wav, blaster, sound_card;
    auto* headless = app.add_flag("--headless", asked.headless,
                                  "Run with no window or audio device, as fast as possible");
    app.add_option("--keys", keys,
                   "Key events, e.g. \"enter@2.5s escape@r1200 space-down@3s space-up@4s\"; "
                   "headless, Enter is pressed at each prompt when no timed key is still to "
                   "come; in a window or terminal the person at the keyboard answers it");
    app.add_option("--trace", trace,
                   "Write one line per observed retrace: N, picture CRC, DAC CRC");
    app.add_option("--frames", frames,
                   "Write a PNG of the display at each observed retrace into DIR");
    app.add_option("--frame-range", frame_range,
                   "Only these observed retraces for --frames, e.g. 100-200");
    app.add_option("--dir", dir,
                   "Host directory mounted as the DOS current directory (default: the working "
                   "directory when it holds the asset files, else the installed ones)");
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
    std::string screenshot_at, screenshots = "screenshots";
    app.add_option("--scale", w.scale,
                   "Initial window size in steps of 320 x 240, 1 to 16, or 0 for one from the "
                   "desktop (default 0)")
        ->check(CLI::Range(0, 16))
        ->excludes(headless);
    app.add_flag("--fullscreen", w.fullscreen, "Start full screen (Alt+Enter or F11 toggles)")
        ->excludes(headless);
    app.add_option("--screenshots", screenshots,
                   "Folder for the F12 screenshots (default: screenshots)")
        ->excludes(headless);
    std::string screenshot_size = "window";
    app.add_option("--screenshot-size", screenshot_size,
                   "What F12 saves: the picture as the window shows it (window, the default) or "
                   "the program's own picture, 320 x 200 in mode 13h (native)")
        ->check(CLI::IsMember({"window", "native"}))
        ->excludes(headless);
    app.add_option("--screenshot-at", screenshot_at,
                   "Testing aid: save a screenshot by itself at observed retraces or virtual "
                   "times, e.g. \"r120 2.5s\"")
        ->excludes(headless);
    // How the picture is drawn, in the window and in --record.
    // "auto" stands for a default that depends on the rest, so that the settings file can say it.
    std::string scaling = picture::scaling_name(picture::kDefaultScaling), record_scaling = "auto";
    const std::vector<std::string> scalings{"integer", "sharp", "fit"};
    app.add_option("--scaling", scaling,
                   "The scaling of the window (F9 cycles) and --record: integer (whole multiples "
                   "of 320 x 240), "
                   "sharp (the largest 4:3 area, only the seams between pixels blended) or "
                   "fit (the largest 4:3 area, nearest neighbour); default sharp")
        ->check(CLI::IsMember(scalings))
        ->excludes(headless);
    app.add_flag("--crt", w.look.crt,
                 "The look of a VGA monitor in the window (F10 toggles) and --record: "
                 "scanlines, aperture grille, bloom")
        ->excludes(headless);
    app.add_option("--record-scaling", record_scaling,
                   "The scaling of --record alone, as --scaling; auto for that of the window "
                   "(default auto)")
        ->check(CLI::IsMember({"integer", "sharp", "fit", "auto"}));
    app.add_flag("--record-crt", rec.look.crt, "The look of a VGA monitor in --record alone");
    // The terminal.
    app.add_flag("--terminal", asked.in_terminal,
                 "Play in this terminal (half-block pictures, 24-bit colour when COLORTERM says "
                 "so); also chosen by itself when there is no display")
        ->excludes(headless);
    app.add_flag("--audio-stats", w.audio_stats,
                 "At the end, one line on standard error: audio rate, most latency, underruns")
        ->excludes(headless);

    // Video export, timedemo and scene seek.
    std::string record, record_size = "1280x960", start_at;
    app.add_option("--record", record,
                   "Write the run to a video file (MP4 unless the extension names another "
                   "container), or to an animated picture (.gif, .webp, .apng: no sound, 35 "
                   "frames a second, native size unless --record-size says a multiple), "
                   "headless and as fast as it goes");
    app.add_option("--record-size", record_size,
                   "Picture size of --record, WxH or native for 320x240 (default 1280x960)");
    std::string record_preset = "auto";
    std::vector<std::string> presets = x264_presets();
    presets.push_back("auto");
    app.add_option("--record-preset", record_preset,
                   "x264 preset of --record, ultrafast to veryslow, or auto for one tuned for "
                   "this picture, fast and small (default auto)")
        ->check(CLI::IsMember(presets));
    app.add_flag("--timedemo", asked.timedemo,
                 "Run headless with no captures and print the speed as a multiple of real time");
    app.add_option("--start-at", start_at,
                   "Go fast, silent and unseen to this scene, then on as asked: a name "
                   "(power_on, title_flame, ... power_off) or its number 1 to 10; or to a "
                   "retrace (r5000) or a time in the whole run (95s, 1:35)");
    std::string stop_at;
    app.add_option("--stop-at", stop_at,
                   "End the run at this retrace (r6000) or time of the whole run (1:50), its "
                   "captures complete as at the end; with --start-at, a clip of the run");

    // The player's controls from the start.
    app.add_option("--volume", asked.player.volume, "Sound volume in percent (default 100)")
        ->check(CLI::Range(0, 100))
        ->excludes(headless);
    app.add_flag("--mute", asked.player.muted, "Start with the sound muted (m unmutes)")
        ->excludes(headless);
    app.add_flag("--osd", asked.player.osd, "Start with the on-screen display on (Tab toggles it)")
        ->excludes(headless);
    app.add_flag("--inspector", w.inspector,
                 "Start with the panel of the machine's workings open (F2 toggles it): the "
                 "palette, the pages, the sound buffer, the PC's time")
        ->excludes(headless);
    app.add_flag("--record-inspector", rec.inspector,
                 "Record the inspector's panel beside the picture in --record");
    app.add_option("--speed", asked.player.speed,
                   "Virtual time at X times the wall clock's pace, 0.25 to 4, the sound at its "
                   "pitch as a tape's ([ and ] change it, Backspace goes back to 1)")
        ->check(CLI::Range(0.25, 4.0))
        ->excludes(headless);
    app.add_flag("--loop", asked.player.loop,
                 "At the end of the demo start again from the first scene; Escape still ends it")
        ->excludes(headless);
    auto* wav_stage =
        app.add_flag("--wav-output-stage", o.wav_output_stage,
                     "Write to --wav what the loudspeaker gets (the card's DC-blocking and "
                     "reconstruction filters) instead of the card's exact levels");

    // Recordings worth watching.
    std::string record_codec = "h264";
    double record_hold = 3;
    app.add_option("--record-codec", record_codec,
                   "h264, or ffv1 for a lossless video in a .mkv file (default h264)")
        ->check(CLI::IsMember({"h264", "ffv1"}));
    app.add_option("--record-hold", record_hold,
                   "When recording, answer each prompt after this long, so that the text "
                   "screens can be read; 0 for at once (default 3; --keys wins)")
        ->check(CLI::Validator(
            [](std::string& value) {
                // NaN passes every range; it would become no number of nanoseconds at all.
                double seconds = 0;
                try {
                    seconds = std::stod(value);
                } catch (const std::exception&) {
                    return std::string(); // the type's own check says so
                }
                return std::isnan(seconds) ? "Value " + value + " is not a number of seconds"
                                           : std::string();
            },
            "", "not NaN"))
        ->check(CLI::Range(0.0, 600.0));

    // The scene list, the settings file and the help's layout.
    bool list_scenes = false, print_config = false;
    app.add_flag("--list-scenes", list_scenes,
                 "Print the ten scenes with their number, name, first retrace, start and length");
    auto settings = std::make_shared<SettingsFile>(app, default_settings_path(), read_settings);
    app.config_formatter(settings);
    app.add_flag("--print-config", print_config,
                 "Print the settings in force as a settings file, and exit");
    bool save_config = false;
    app.add_flag("--save-config", save_config,
                 "Write the settings in force to the settings file (making its folder), and "
                 "exit")
        ->excludes(app.get_option("--print-config"));
    app.formatter(std::make_shared<HelpFormatter>(std::vector<std::string>{
        kGeneral, kPlaying, kWindow, kTerminal, kCaptures, kRecording, kMachine, kSettings}));
    app.footer(keys_help());
    const std::vector<Conflict> conflicts = describe_options(app);
    // From here on a message about a value from the settings file names its line.
    auto fail = [&](const std::string& message) {
        std::string located = settings->locate(message);
        settings_fault = settings_fault || located != message;
        return host::fail(located);
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return {std::nullopt, 0};
    } catch (const CLI::ExtrasError& e) {
        return {std::nullopt, fail(unexpected(app, e.what()))};
    } catch (const CLI::FileError&) {
        settings_fault = true;
        return {std::nullopt, fail(settings->unreadable())};
    } catch (const CLI::ConfigError& e) {
        settings_fault = true;
        return {std::nullopt, fail(e.what())};
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (auto nl = what.find('\n'); nl != std::string::npos) what.resize(nl);
        return {std::nullopt, fail(what)};
    }
    // A file that is there but could not be read stops the run as a bad one does (not when
    // the file was left out on purpose, for --help and the like after a fault).
    if (read_settings && settings->passed_over()) {
        settings_fault = true;
        return {std::nullopt, fail(settings->unreadable())};
    }
    for (const Conflict& c : conflicts)
        if (c.setting->count() > 0 && !settings->sets(c.setting->get_lnames().front()) &&
            c.other->count() > 0)
            return {std::nullopt, fail(c.setting->get_name() + " excludes " + c.other->get_name())};
    // Every value names or sets something: an empty one is a slip, not a default.
    for (const CLI::Option* opt : app.get_options()) {
        if (opt == blaster_option || opt->count() == 0 || opt->get_expected_min() == 0) continue;
        const auto& results = opt->results();
        if (std::none_of(results.begin(), results.end(), [](auto& r) { return r.empty(); }))
            continue;
        const std::string what = opt->get_type_name();
        const bool named = what == "FILE" || what == "DIR";
        return {std::nullopt, fail(opt->get_name() + " needs " + (named ? "a name" : "a value") +
                                   ", not an empty one")};
    }
    if (print_config) {
        std::cout << app.config_to_str(true, true);
        return {std::nullopt, 0};
    }
    if (save_config) {
        const std::filesystem::path file = settings->file();
        if (file.empty())
            return {std::nullopt, fail("--save-config needs --config FILE: neither "
                                       "XDG_CONFIG_HOME nor HOME names a folder")};
        try {
            save_settings(file, app.config_to_str(true, true));
        } catch (const std::runtime_error& e) {
            std::cerr << "globz: " << e.what() << "\n";
            return {std::nullopt, 1};
        }
        std::cout << "wrote " << file.string() << "\n";
        return {std::nullopt, 0};
    }
    // Options that would be ignored, and file names that name nothing.
    for (auto [option, needed] : {std::pair{"--frame-range", "--frames"},
                                  {"--record-size", "--record"},
                                  {"--record-preset", "--record"},
                                  {"--record-scaling", "--record"},
                                  {"--record-crt", "--record"},
                                  {"--record-inspector", "--record"}})
        if (app.count(option) > 0 && !settings->sets(std::string(option).substr(2)) &&
            app.count(needed) == 0)
            return {std::nullopt, fail(std::string(option) + " works only with " + needed)};

    w.screenshot_native = screenshot_size == "native";
    asked.terminal.inspector = w.inspector;
    try {
        o.keys = parse_key_script(keys);
    } catch (const std::invalid_argument& e) {
        return {std::nullopt, fail(e.what())};
    }
    try {
        w.screenshot_at = parse_moments(screenshot_at, "screenshot moment");
    } catch (const std::invalid_argument& e) {
        return {std::nullopt, fail(e.what())};
    }
    if (!screenshots.empty()) w.screenshots = screenshots;
    // A recording looks like the window unless asked otherwise.
    w.look.scaling = *picture::parse_scaling(scaling);
    rec.look.scaling =
        record_scaling == "auto" ? w.look.scaling : *picture::parse_scaling(record_scaling);
    if (record_preset != "auto") rec.preset = record_preset;
    rec.look.crt = rec.look.crt || w.look.crt;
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
    o.dir = dir.empty() ? find_data_folder() : std::filesystem::path(dir);
    if (!record.empty()) rec.file = record;
    // An animated picture is for sharing: the picture at its own size unless asked otherwise.
    const bool animated = rec.file && animated_picture(*rec.file);
    if (animated && app.count("--record-size") == 0) record_size = "native";
    if (record_size == "native") record_size = "320x240"; // the 4:3 picture, pixel for pixel
    if (!record_size.empty()) {
        auto size = parse_frame_size(record_size);
        if (!size)
            return {std::nullopt,
                    fail("--record-size takes native or WxH, even, 64x48 to 7680x4320")};
        rec.width = size->width;
        rec.height = size->height;
    }
    if (animated) {
        if (auto problem = animated_picture_size_problem(rec.width, rec.height); !problem.empty())
            return {std::nullopt, fail("--record-size " + record_size + ": " + problem)};
    }
    std::string start_at_problem;
    if (!start_at.empty()) {
        if (auto scene = parse_scene(start_at)) {
            o.start_at = *scene;
        } else {
            try {
                o.start_at_moment = parse_moment(start_at);
            } catch (const std::invalid_argument& e) {
                start_at_problem = e.what(); // said with the scene names, once the run is known
            }
        }
    }
    if (!stop_at.empty()) {
        try {
            o.stop_at = parse_moment(stop_at);
        } catch (const std::invalid_argument& e) {
            return {std::nullopt, fail("--stop-at takes a retrace (r6000) or a time (110s, "
                                       "1:50): " +
                                       std::string(e.what()))};
        }
    }
    if (wav_stage->count() > 0 && wav.empty())
        return {std::nullopt, fail("--wav-output-stage needs --wav FILE")};
    if (asked.timedemo && (rec.file || o.trace || o.frames || o.wav))
        return {std::nullopt, fail("--timedemo runs without captures")};
    rec.codec = record_codec;
    std::string extension = rec.file ? rec.file->extension().string() : "";
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (rec.file && record_codec == "ffv1" && extension != ".mkv")
        return {std::nullopt, fail("--record-codec ffv1 writes a .mkv file")};
    // A person watching a recording needs time to read the reports; a script's keys decide
    // for themselves.
    if (rec.file && o.keys.empty())
        o.prompt_patience = std::max(
            o.prompt_patience, static_cast<machine::Nanoseconds>(record_hold * machine::kSecond));

    std::error_code ec;
    if (!std::filesystem::is_directory(o.dir, ec))
        return {std::nullopt, fail("--dir " + o.dir.string() + " is not a directory")};
    if (list_scenes) return {std::move(asked), 0, true};
    // Where to start and stop, held against the run (one silent run, made once) before it.
    if (!start_at_problem.empty()) {
        std::string message = "--start-at takes 1 to 10, one of " + scene_list() +
                              ", a retrace (r5000) or a time (95s, 1:35): " + start_at_problem;
        if (auto meant = scene_near_miss(scene_catalogue(o), start_at))
            message =
                "--start-at " + start_at + ": no scene of that name; did you mean " + *meant + "?";
        return {std::nullopt, fail(message)};
    }
    if (!start_at.empty() || o.stop_at) {
        std::string problem = run_reach_problem(scene_catalogue(o), o, start_at, stop_at);
        if (!problem.empty()) return {std::nullopt, fail(problem)};
    }
    return {std::move(asked), 0};
}

// What a person asks to learn about the program, which no settings file may stand in the way of.
bool asks_about_the_program(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help" || arg == "--version" || arg == "--list-scenes")
            return true;
    }
    return false;
}

} // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    bool settings_fault = false;
    if (!asks_about_the_program(argc, argv)) return parse(argc, argv, true, settings_fault);
    // Try quietly first; a settings file at fault is then one warning, and the answer follows.
    std::ostringstream err;
    ParsedCommandLine parsed;
    {
        auto* old = std::cerr.rdbuf(err.rdbuf());
        parsed = parse(argc, argv, true, settings_fault);
        std::cerr.rdbuf(old);
    }
    if (!settings_fault) {
        std::cerr << err.str();
        return parsed;
    }
    std::string message = err.str();
    if (message.ends_with(" (see --help)\n")) message.resize(message.size() - 14);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (message.starts_with("globz: ")) message.erase(0, 7);
    std::cerr << "globz: warning: " << message << "; the settings file is ignored\n";
    return parse(argc, argv, false, settings_fault);
}

} // namespace host

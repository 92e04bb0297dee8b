#pragma once
#include "host/player/player.h"
#include "host/record/record_options.h"
#include "host/session/options.h"
#include "host/terminal/terminal_options.h"
#include "host/window/window_options.h"

#include <optional>
#include <string_view>

namespace host {

// What the command line asks for: one run, which front end shows it, and that front end's own
// options.
struct CommandLine {
    Options run;
    bool headless = false;
    bool timedemo = false;
    bool in_terminal = false; // rather than in a window
    PlayerSettings player;    // the window's and the terminal's
    WindowOptions window;
    TerminalOptions terminal;
    RecordOptions record; // a video export when its file is given
};

struct ParsedCommandLine {
    std::optional<CommandLine> options; // empty: exit now with exit_code
    int exit_code = 0;
    bool list_scenes = false; // print the scene catalogue of a run with these options instead
};

// "none", or the card's settings in the style of BLASTER: "A220 I5 D1" (any of the three,
// base port in hex from 200h to 2F0h, IRQ 2 to 7, DMA channel 0 to 3; the rest as default).
// Throws std::invalid_argument with a one-line message.
machine::SoundCardConfig parse_sound_card(std::string_view text);

// Prints help, the version or a one-line error itself.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

} // namespace host

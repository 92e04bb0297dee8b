#pragma once
#include "host/player/player.h"
#include "host/session/options.h"
#include "host/window/no_display.h"
#include "host/window/window_options.h"

namespace host {

// Plays the program in a window with sound and the keyboard, paced to the wall clock, through
// the SDL module (loaded here). Returns the program's exit code; throws NoDisplay before
// anything is set up when no display can be opened, ModuleError when the module cannot be
// loaded.
int run_in_window(const Options& run, const PlayerSettings& player, const WindowOptions& window);

} // namespace host

// The module's entry, the window's run itself.
extern "C" int globz_play_in_window(const host::Options& run, const host::PlayerSettings& player,
                                    const host::WindowOptions& window);

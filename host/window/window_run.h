#pragma once
#include "host/player/player.h"
#include "host/session/options.h"
#include "host/window/window_options.h"

namespace host {

// Plays the program in a window with sound and the keyboard, paced to the wall clock.
// Returns the program's exit code; throws NoDisplay before anything is set up when no display
// can be opened.
int run_in_window(const Options& run, const PlayerSettings& player, const WindowOptions& window);

} // namespace host

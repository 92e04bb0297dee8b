#pragma once
#include "host/options.h"

namespace host {

// Plays the program in a window with sound and the keyboard, paced to the wall clock.
// Returns the program's exit code, or 2 when there is no display.
int run_in_window(const Options& options);

} // namespace host

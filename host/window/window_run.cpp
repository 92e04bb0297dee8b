#include "host/window/window_run.h"

#include "host/audio/sdl_module.h"

namespace host {

int run_in_window(const Options& run, const PlayerSettings& player, const WindowOptions& window) {
    // Without a display to ask, the module is not even loaded.
    require_display_named();
    using Play = decltype(&globz_play_in_window);
    auto play = reinterpret_cast<Play>(sdl_module_entry("globz_play_in_window"));
    return play(run, player, window);
}

} // namespace host

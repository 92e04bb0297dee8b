#include "host/window/no_display.h"

#include <cstdlib>

namespace host {

void require_display_named() {
    if (std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY")) return;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland) throw NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    // A Wayland display by a relative name is found in XDG_RUNTIME_DIR only.
    if (wayland[0] != '/' && !std::getenv("XDG_RUNTIME_DIR"))
        throw NoDisplay("WAYLAND_DISPLAY is set but XDG_RUNTIME_DIR is not");
}

} // namespace host

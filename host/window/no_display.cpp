#include "host/window/no_display.h"

#include <cstdlib>

namespace host {

bool wayland_display_unreachable() {
    // A Wayland display by a relative name is found in XDG_RUNTIME_DIR only.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && wayland[0] != '/' && !std::getenv("XDG_RUNTIME_DIR");
}

void require_display_named() {
    if (std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY")) return;
    if (!std::getenv("WAYLAND_DISPLAY"))
        throw NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    if (wayland_display_unreachable())
        throw NoDisplay("WAYLAND_DISPLAY is set but XDG_RUNTIME_DIR is not");
}

} // namespace host

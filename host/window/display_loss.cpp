#include "host/window/display_loss.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace host {

void DisplayLossWatch::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // Quiet: the run's own line says what happened.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(
        info.info.x11.display, [](Display*, void* lost) { *static_cast<bool*>(lost) = true; },
        &lost_);
}

} // namespace host

#include "host/window/display_loss.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace host {

namespace {

bool* g_lost = nullptr; // Xlib's error handler takes no argument of its own

} // namespace

void DisplayLossWatch::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // Quiet: the run's own line says what happened.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(
        info.info.x11.display, [](Display*, void* lost) { *static_cast<bool*>(lost) = true; },
        &lost_);
    // A window destroyed from outside (`xdotool windowclose`) makes every later request on it
    // fail with BadWindow, which Xlib's default handler answers by ending the process: that is
    // the window closed. Other errors of a request are SDL's to live with, as on any display.
    g_lost = &lost_;
    XSetErrorHandler([](Display*, XErrorEvent* error) {
        if ((error->error_code == BadWindow || error->error_code == BadDrawable) && g_lost)
            *g_lost = true;
        return 0;
    });
}

DisplayLossWatch::~DisplayLossWatch() {
    if (g_lost == &lost_) g_lost = nullptr;
}

} // namespace host

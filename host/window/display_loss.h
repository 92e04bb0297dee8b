#pragma once
#include <SDL.h>

namespace host {

// Xlib ends the process when its connection to the X server breaks (the window killed by the
// server, a lost display), with the run's captures half written. This notes it instead, so
// that the run ends as when the window is closed; so does a window destroyed from outside.
// Elsewhere than on X11 it does nothing.
class DisplayLossWatch {
  public:
    DisplayLossWatch() = default;
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

    void watch(SDL_Window* window);
    bool lost() const { return lost_; }

  private:
    bool lost_ = false;
};

} // namespace host

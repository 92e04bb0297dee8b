#pragma once
#include <stdexcept>

namespace host {

// The host's display has no room for a window (no display, or SDL cannot use it).
class NoDisplay : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws NoDisplay when the environment names no display server that could be asked (nor an
// SDL video driver): said at once, before SDL is loaded or any of its drivers tries.
void require_display_named();

// WAYLAND_DISPLAY names a display by a relative name and XDG_RUNTIME_DIR, where it would be
// found, is not set.
bool wayland_display_unreachable();

} // namespace host

#pragma once
#include <SDL.h>

#include <stdexcept>

namespace host {

// One SDL subsystem for a scope; the last one to go shuts SDL down.
class SdlSubsystem {
  public:
    // Throws std::runtime_error with SDL's reason.
    explicit SdlSubsystem(Uint32 flags);
    ~SdlSubsystem();
    SdlSubsystem(const SdlSubsystem&) = delete;
    SdlSubsystem& operator=(const SdlSubsystem&) = delete;
    // Not shut down when this goes (the display behind it is lost).
    void abandon() { flags_ = 0; }

  private:
    Uint32 flags_;
};

} // namespace host

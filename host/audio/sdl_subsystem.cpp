#include "host/audio/sdl_subsystem.h"

#include <string>

namespace host {

SdlSubsystem::SdlSubsystem(Uint32 flags) : flags_(flags) {
    // SIGINT and SIGTERM are the host's to handle: they end the run through the shut-down.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(flags) != 0) {
        std::string reason = SDL_GetError();
        if (SDL_WasInit(0) == 0) SDL_Quit();
        throw std::runtime_error(reason);
    }
}

SdlSubsystem::~SdlSubsystem() {
    SDL_QuitSubSystem(flags_);
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

} // namespace host

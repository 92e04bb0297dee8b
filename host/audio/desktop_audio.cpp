/*
 * Fetches the opener from the SDL module and lets it fill in the device; a ModuleError becomes a
 * warning and an empty pointer instead of reaching the caller.
 */
#include "host/audio/desktop_audio.h"
#include "host/audio/sdl_module.h"

namespace host {

std::unique_ptr<AudioDevice> open_desktop_audio(std::ostream& warnings) {
    using Open = decltype(&globz_open_audio_output);
    std::unique_ptr<AudioDevice> device;
    try {
        auto open = reinterpret_cast<Open>(sdl_module_entry("globz_open_audio_output"));
        open(warnings, device);
    } catch (const ModuleError& e) {
        warnings << "globz: no audio device (" << e.what() << "); playing without sound\n";
    }
    return device;
}

} // namespace host

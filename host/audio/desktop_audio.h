#pragma once
// The desktop's sound device (SDL's queue), opened through the SDL module.
#include "host/audio/audio_device.h"

#include <memory>
#include <ostream>

namespace host {

// Empty, after one warning line on `warnings`, when no audio device can be opened or the
// module that plays sound cannot be loaded.
std::unique_ptr<AudioDevice> open_desktop_audio(std::ostream& warnings);

} // namespace host

// The module's entry: sets `device` as AudioOutput::open gives it.
extern "C" void globz_open_audio_output(std::ostream& warnings,
                                        std::unique_ptr<host::AudioDevice>& device);

#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace host {

// Where the player's sound goes: samples at the device's rate, after the output stage and
// the volume. SDL's queue on the desktop; Web Audio in a browser.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    virtual int rate() const = 0;
    // About one frame of samples, once a frame.
    virtual void queue(std::span<const std::int16_t> samples) = 0;
    // Silence now: what is queued is dropped (pause, seek).
    virtual void stop() = 0;
    // Samples waiting to be played, when the device can tell: the player keeps that steady
    // by the resampler's ratio.
    virtual std::optional<std::size_t> queued() const { return std::nullopt; }
    virtual void close() = 0;
};

} // namespace host

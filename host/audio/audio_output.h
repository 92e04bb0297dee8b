#pragma once
#include "host/audio/audio_device.h"
#include "host/audio/sdl_subsystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace host {

// How full the device's queue is kept, in samples, right after each frame's samples have
// been queued (about 14 ms of them, once per 70 Hz frame). The device takes 10 ms at a time,
// so 35 ms leaves room for a frame 20 ms late. Latency is the queue plus the device's buffer. The
// player keeps the queue near its target through the resampler's ratio; the queue itself only
// starts on silence (after a pause or a seek, or when it ran dry) and, should it ever overflow,
// leaves out what is beyond its high mark.
struct QueueLimits {
    std::size_t target = 0;
    std::size_t high = 0;
};
QueueLimits queue_limits(int rate);

struct QueuePlan {
    std::size_t silence = 0; // silent samples to queue before the new ones
    std::size_t skip = 0;    // new samples to leave out, from their start
};
// `starting`: the queue is empty since a stop (or ran dry), and the samples begin it again.
QueuePlan plan_queue(std::size_t queued, std::size_t produced, const QueueLimits& limits,
                     bool starting);

struct AudioStats {
    int rate = 0;
    int device_buffer = 0;                  // samples the device takes at a time
    double max_latency_ms = 0;              // queued plus the device's buffer, at its fullest
    std::uint64_t underruns = 0;            // times the queue ran dry while playing
    std::uint64_t underrun_silence = 0;     // samples of silence to start it again then
    std::uint64_t start_silence = 0;        // ahead of the first samples after a stop
    std::uint64_t dropped = 0;              // left out of an overflowing queue
    std::uint64_t dropped_before_start = 0; // before the device first played
};

// Samples made ready by the player, through SDL's queue at the device's own rate (no callback
// thread).
class AudioOutput : public AudioDevice {
  public:
    // Empty, after one warning line on `warnings`, when no audio device can be opened.
    static std::unique_ptr<AudioOutput> open(std::ostream& warnings);
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Stops the device; later samples are dropped.
    void close() override;
    int rate() const override { return stats_.rate; }
    // Samples at rate(), about a frame's worth once a frame.
    void queue(std::span<const std::int16_t> samples) override;
    std::optional<std::size_t> queued() const override;
    // What is queued is dropped, at once.
    void stop() override;
    const AudioStats& stats() const { return stats_; }

  private:
    AudioOutput(std::unique_ptr<SdlSubsystem> audio, SDL_AudioDeviceID device,
                const SDL_AudioSpec& obtained);

    std::unique_ptr<SdlSubsystem> audio_;
    SDL_AudioDeviceID device_ = 0;
    QueueLimits limits_;
    AudioStats stats_;
    bool started_ = false;
    bool stopped_ = false;
    bool paused_ = false;
    bool device_playing_ = false; // it has taken samples from the queue
    std::size_t last_queued_ = 0;
};

} // namespace host

#pragma once
#include "host/audio/audio_device.h"
#include "host/audio/audio_resampler.h"
#include "host/audio/sdl_subsystem.h"
#include "machine/observers.h"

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
// so 30 ms leaves room for a late frame. Latency is the queue plus the device's buffer.
struct QueueLimits {
    std::size_t low = 0; // fewer: top up with silence to `target` (an underrun was near)
    std::size_t target = 0;
    std::size_t band = 0; // further than this from `target`: stretch or shrink the new samples
    std::size_t high = 0; // more: leave out new samples down to `target`
};
QueueLimits queue_limits(int rate);

struct QueuePlan {
    std::size_t silence = 0;   // silent samples to queue before the new ones
    std::size_t skip = 0;      // new samples to leave out, from their start
    std::ptrdiff_t adjust = 0; // samples to repeat (> 0) or leave out (< 0), spread evenly
};
// The host's clock and the audio device's crystal drift apart slowly; a small, even change
// of length (at most 1 sample in 200) follows that drift without an audible jump.
QueuePlan plan_queue(std::size_t queued, std::size_t produced, const QueueLimits& limits);
// Repeats or leaves out |change| samples at evenly spaced places.
void adjust_length(std::vector<std::int16_t>& samples, std::ptrdiff_t change);

struct AudioStats {
    int rate = 0;
    int device_buffer = 0;       // samples the device takes at a time
    double max_latency_ms = 0;   // queued plus the device's buffer, at its fullest
    std::uint64_t underruns = 0; // times the queue had run dry since the last look
    std::uint64_t silence_added = 0;
    std::uint64_t dropped = 0;       // left out to bring a full queue back
    std::int64_t drift_adjusted = 0; // samples repeated (+) or left out (-) to follow drift
};

// The card's output through SDL's queue at the device's own rate (no callback thread): either
// its exact levels (output_level, play_until) or samples made ready by the player (queue).
class AudioOutput : public machine::AudioSink, public AudioDevice {
  public:
    // Empty, after one warning line on `warnings`, when no audio device can be opened.
    static std::unique_ptr<AudioOutput> open(std::ostream& warnings);
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void output_level(machine::Nanoseconds time, std::uint8_t sample) override;
    // Queues what the card has played up to virtual time t.
    void play_until(machine::Nanoseconds t);
    // Stops the device; later levels are dropped.
    void close() override;
    int rate() const override { return stats_.rate; }
    // Samples at rate(), about a frame's worth once a frame; the queue is kept near its target.
    void queue(std::span<const std::int16_t> samples) override;
    // What is queued is dropped, at once.
    void stop() override;
    const AudioStats& stats() const { return stats_; }

  private:
    AudioOutput(std::unique_ptr<SdlSubsystem> audio, SDL_AudioDeviceID device,
                const SDL_AudioSpec& obtained);

    std::unique_ptr<SdlSubsystem> audio_;
    SDL_AudioDeviceID device_ = 0;
    AudioResampler resampler_;
    QueueLimits limits_;
    AudioStats stats_;
    bool started_ = false;
    bool stopped_ = false;
    bool paused_ = false;
    std::vector<std::int16_t> samples_;
};

} // namespace host

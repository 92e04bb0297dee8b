#pragma once
#include "host/audio/audio_resampler.h"
#include "host/audio/output_stage.h"
#include "host/picture/video_frames.h"
#include "host/record/ffmpeg_encoder.h"
#include "host/record/record_options.h"
#include "host/record/record_scaler.h"
#include "host/session/options.h"
#include "host/session/start_gate.h"
#include "machine/machine.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>

namespace host {

// Everything the card plays from the first frame it sees to the end of the last, as raw
// 16-bit mono samples through the card's output stage. Picture and sound both follow virtual time,
// so a video with as many frames as this saw has a sound track of exactly its length.
class AudioRecorder : public machine::DisplayObserver, public machine::AudioSink {
  public:
    static constexpr int kRate = 48000;

    // Levels come in time as the start gate counts it from its opening on (Session::audio_time).
    // `output_stage`: what the loudspeaker gets (see OutputStage) rather than exact levels.
    AudioRecorder(std::FILE* out, const StartGate& gate, bool output_stage = true)
        : out_(out), gate_(gate), output_stage_(output_stage) {}

    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    void output_level(machine::Nanoseconds time, std::uint8_t sample) override;
    // The run is over and the card has played all that is due: the sound up to the end of
    // the last frame. Throws std::runtime_error when the samples could not all be written.
    void finish();

    std::uint64_t frames() const { return frames_; }
    std::uint64_t samples() const { return samples_; }

  private:
    // Samples handed on at a time, so that a long silence is never held whole.
    static constexpr std::size_t kChunk = 4096;
    void write_pending();
    // Writes what is done, or drops it before the first frame.
    void take_pending();

    std::FILE* out_;
    const StartGate& gate_;
    AudioResampler audio_{kRate};
    OutputStage stage_{kRate};
    bool output_stage_;
    bool started_ = false;
    std::uint64_t first_frame_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t samples_ = 0;
};

// Every frame the monitor shows, scaled and converted, handed on as it starts. The recording's
// own scaler works from colour numbers; the CRT look (and sharp text into a small frame) needs
// the picture drawn in RGB, as the window draws it, on a few threads.
class VideoRecorder : public machine::DisplayObserver {
  public:
    VideoRecorder(int width, int height, const picture::Look& look, VideoOutput& output);

    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    std::uint64_t frames() const { return frames_; }

  private:
    int width_, height_;
    picture::Look look_;
    std::optional<RecordScaler> scaler_;
    std::optional<picture::VideoFrameDrawer> drawer_; // made when first needed
    VideoOutput& output_;
    machine::IndexedImage indexed_, last_indexed_;
    machine::Image picture_, last_picture_;
    std::uint64_t frames_ = 0;
};

// --record: a silent pass that takes the sound and counts the frames, then the run again with
// its picture into ffmpeg. Returns the program's exit code. Throws with a one-line message,
// leaving no video behind: UsageError for a name that cannot be recorded to, Interrupted
// after SIGINT or SIGTERM (ffmpeg stopped, the other captures holding what ran), and
// std::runtime_error when the video could not be made; CaptureFailed once the video is
// written, when another capture could not be.
int run_record(const Options& run, const RecordOptions& record);

} // namespace host

#pragma once
#include "host/record/nut_stream.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <signal.h>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace host {

struct EncoderSettings {
    std::string program = "ffmpeg";
    std::filesystem::path output; // written as a plain file, whatever its name looks like
    std::string shown_name;       // how messages call the output, when not by its own name
    int width = 1280;
    int height = 960;
    // Frames per second as a fraction.
    std::int64_t rate_numerator = 25175000;
    std::int64_t rate_denominator = 359200;
    int audio_rate = 48000;
    std::string preset;    // an x264 preset; empty for the one tuned to this picture
    bool lossless = false; // FFV1 and FLAC, for a .mkv file
    // How many frames will come, where known (0 where not): the last few are all sent.
    std::uint64_t frames = 0;
    // An animated picture (.gif, .webp, .apng): RGB frames (3 bytes a pixel) and no sound, at
    // half the monitor's rate, which the formats' frame times can still keep.
    bool picture = false;
};

// The x264 settings of the default preset, ultrafast with these, for a picture of this size.
struct X264Tuning {
    std::string parameters; // for -x264-params
    int crf = 18;
};
X264Tuning x264_tuning(int width, int height);

// Whether the video goes to ffmpeg with a time on each frame, so that a frame repeating the
// one before is not sent (nor encoded) and the one before lasts the longer: for the
// containers that keep each frame's time exactly. The others get every frame, at the
// monitor's constant rate.
bool holds_repeated_frames(const EncoderSettings& settings);

// The ffmpeg command line for these settings (without the program name): 4:2:0 video on
// descriptor 3 (raw, or in NUT with the frames' times where repeats are held) and 16-bit mono
// audio on descriptor 4; H.264 and AAC for the containers that take them, ffmpeg's own choice
// for the others.
std::vector<std::string> ffmpeg_arguments(const EncoderSettings& settings);

// Matroska keeps no negative time, so AAC's priming (1024 samples before the sound) would
// shift every frame by 21.3 ms, a fraction of a frame that its millisecond timestamps round
// both ways, and a reader then sees two frames at one time. For a .mkv the sound track
// therefore leaves out its first 1024 samples (the run's first 21 ms, always a prompt or a
// scene's first frame) and starts that much later: the priming fills the gap, the picture
// starts at 0, sound and picture stay in step. The number of samples left out.
std::size_t audio_samples_skipped(const EncoderSettings& settings);

// Where whole frames of video go, written in place: the caller fills the buffer it is given
// and hands it over.
class VideoOutput {
  public:
    virtual ~VideoOutput() = default;
    // Room for the next frame; valid until send_frame().
    virtual std::span<std::uint8_t> frame_buffer() = 0;
    virtual void send_frame() = 0;
    // The frame sent last, once more (or held on for one more frame); false where this output
    // cannot, and the caller fills a buffer again.
    virtual bool repeat_frame() { return false; }
};

// A running ffmpeg that takes the picture through a pipe, frame by frame, and the sound from a
// file that is complete before it starts. With only one input that grows, ffmpeg can never
// wait on one input while this process waits on the other.
class FfmpegEncoder : public VideoOutput {
  public:
    // `audio` holds all of the sound, read from its start. Throws std::runtime_error when
    // ffmpeg cannot be started.
    FfmpegEncoder(const EncoderSettings& settings, std::FILE* audio);
    ~FfmpegEncoder() override; // stops ffmpeg if finish() did not run
    FfmpegEncoder(const FfmpegEncoder&) = delete;
    FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

    // One frame of width x height 4:2:0 video at a time; send_frame() returns once all of it
    // is in the pipe. Where repeats are held, repeat_frame() sends nothing, but for the first
    // and last kSentAtEachEnd frames; a frame still held at the end is sent once more at its
    // last time, so that the video lasts as long.
    std::span<std::uint8_t> frame_buffer() override;
    void send_frame() override;
    bool repeat_frame() override;

    // x264 reorders a few frames for its B-frames, and takes the times of the first and the
    // last few for their decoding times: with those at the constant rate, an MP4's picture
    // starts and ends where a recording of every frame does.
    static constexpr std::uint64_t kSentAtEachEnd = 8;
    // Ends the picture and waits for ffmpeg; throws std::runtime_error with ffmpeg's own
    // message when it failed.
    void finish();
    // Stops ffmpeg at once; what it wrote is left to the caller to remove.
    void abort();

    // Checked when a signal breaks into a write or the wait for ffmpeg to finish; when it
    // returns true, ffmpeg is stopped and Interrupted (host/session/interrupt.h) is thrown.
    void set_interrupt_check(bool (*check)()) { interrupted_ = check; }

  private:
    struct FreeBuffer {
        void operator()(std::uint8_t* p) const;
    };
    using Buffer = std::unique_ptr<std::uint8_t[], FreeBuffer>;

    // The frame shown at frame `number` (from 0), with its time where the stream has them.
    void write_frame(const std::uint8_t* data, std::uint64_t number);
    // `by_reference`: the bytes stay as they are until ffmpeg has read them (a frame's buffer).
    void write_all(const std::uint8_t* data, std::size_t size, bool by_reference = true);
    const std::uint8_t* last_sent() const;
    [[noreturn]] void failed();
    std::string failure(int status);
    // Returns ffmpeg's wait status; with `interruptible`, a signal that the interrupt check
    // confirms stops ffmpeg and throws Interrupted instead.
    int wait_for_exit(bool interruptible);

    std::string output_argument_;
    std::string shown_name_;
    pid_t pid_ = -1;
    int video_fd_ = -1;
    // Frames go into the pipe by reference (vmsplice): a buffer is filled again only once
    // the pipe's whole capacity has gone in after it, so ffmpeg has read it by then.
    std::size_t frame_bytes_ = 0;
    std::vector<Buffer> ring_;
    std::size_t next_ = 0;
    bool sent_ = false;
    bool splice_ = true;
    // With the frames' times: the stream, the number of the next frame, and whether the last
    // frames were repeats held on rather than sent.
    std::optional<NutVideoStream> nut_;
    std::uint64_t frame_number_ = 0;
    std::uint64_t frames_ = 0;
    bool holding_ = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log_{nullptr, std::fclose};
    bool (*interrupted_)() = nullptr;
    // SIGPIPE would end this process when ffmpeg goes away; a failed write tells it instead.
    struct sigaction saved_sigpipe_ {};
};

} // namespace host

#include "host/record/record.h"

#include "host/player/stop_signals.h"
#include "host/record/ffmpeg_encoder.h"
#include "host/record/progress.h"
#include "host/record/record_file.h"
#include "host/session/session.h"

#include <stdexcept>

namespace host {

void AudioRecorder::frame_started(const machine::Machine&, std::uint64_t frame) {
    if (frames_++ == 0) {
        // The sound track starts with the first frame; what came before is dropped.
        first_frame_ = frame;
        audio_.advance_to(seek_.since_reached(machine::Vga::frame_start(frame)));
        audio_.output().clear();
        started_ = true;
    }
}

void AudioRecorder::output_level(machine::Nanoseconds time, std::uint8_t sample) {
    audio_.level(time, sample);
    if (!started_)
        audio_.output().clear();
    else if (audio_.output().size() >= 4096)
        write_pending();
}

void AudioRecorder::write_pending() {
    auto& samples = audio_.output();
    if (output_stage_) stage_.process(samples);
    std::uint8_t bytes[2 * 4096];
    for (std::size_t i = 0; i < samples.size();) {
        std::size_t n = std::min<std::size_t>(4096, samples.size() - i);
        for (std::size_t k = 0; k < n; ++k) { // little-endian, as s16le says
            auto u = static_cast<std::uint16_t>(samples[i + k]);
            bytes[2 * k] = static_cast<std::uint8_t>(u);
            bytes[2 * k + 1] = static_cast<std::uint8_t>(u >> 8);
        }
        if (std::fwrite(bytes, 2, n, out_) != n)
            throw std::runtime_error("cannot write the sound track to a temporary file");
        i += n;
    }
    samples_ += samples.size();
    samples.clear();
}

void AudioRecorder::finish() {
    if (frames_ > 0)
        audio_.advance_to(seek_.since_reached(machine::Vga::frame_start(first_frame_ + frames_)));
    write_pending();
    if (std::fflush(out_) != 0)
        throw std::runtime_error("cannot write the sound track to a temporary file");
}

VideoRecorder::VideoRecorder(int width, int height, VideoOutput& output)
    : scaler_(width, height), output_(output) {}

void VideoRecorder::frame_started(const machine::Machine& m, std::uint64_t frame) {
    m.vga().render_indexed(m.memory(), frame, picture_);
    scaler_.convert(picture_, output_.frame_buffer());
    output_.send_frame();
    ++frames_;
}

namespace {

bool interrupted() {
    return StopSignals::noted();
}

struct Interrupted {};

// Ends a pass at the next frame once the user has asked for it.
class InterruptCheck : public machine::DisplayObserver {
  public:
    void frame_started(const machine::Machine&, std::uint64_t) override {
        if (interrupted()) throw Interrupted{};
    }
};

// The bar moves with each frame, and the user can stop the recording between two.
class FrameProgress : public machine::DisplayObserver {
  public:
    explicit FrameProgress(ProgressBar& bar) : bar_(bar) {}
    void frame_started(const machine::Machine&, std::uint64_t) override {
        if (interrupted()) throw Interrupted{};
        bar_.update(++frames_);
    }

  private:
    ProgressBar& bar_;
    std::uint64_t frames_ = 0;
};

void silence_console(Session& session) {
    session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
}

struct Take {
    std::uint64_t frames = 0;
    std::uint64_t samples = 0;
};

// The run is deterministic: a pass without the picture gives the whole sound track, and the
// number of frames the picture will have, before ffmpeg starts.
Take take_sound(const Options& options, std::FILE* audio) {
    Options plain = options;
    plain.record.reset();
    plain.trace.reset();
    plain.frames.reset();
    plain.wav.reset();
    Session session(plain);
    silence_console(session);
    InterruptCheck check;
    AudioRecorder recorder(audio, session.seek());
    session.seek().add_display_observer(check);
    session.seek().add_display_observer(recorder);
    session.add_audio_sink(recorder);
    session.run();
    if (auto* card = session.machine().sound_card()) card->sync();
    session.flush_audio();
    recorder.finish();
    return {recorder.frames(), recorder.samples()};
}

} // namespace

int run_record(const Options& options) {
    const std::filesystem::path& target = *options.record;
    if (target.extension().empty())
        throw std::runtime_error("--record " + target.string() +
                                 " needs an extension that names the container, e.g. .mp4");
    RecordFile file(target);
    StopSignals catcher; // Ctrl+C or a plain kill ends the recording cleanly
    auto started = ProgressBar::Clock::now();
    try {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> audio(std::tmpfile(), std::fclose);
        if (!audio) throw std::runtime_error("cannot make a temporary file for the sound track");
        ProgressBar bar("recording", 0);
        bar.status("recording: taking the sound track");
        Take take = take_sound(options, audio.get());
        if (take.frames == 0) throw std::runtime_error("the run showed no frame to record");

        EncoderSettings settings;
        settings.program = options.ffmpeg;
        settings.output = file.path();
        settings.shown_name = target.string();
        settings.width = options.record_width;
        settings.height = options.record_height;
        settings.preset = options.record_preset;
        settings.audio_rate = AudioRecorder::kRate;
        FfmpegEncoder encoder(settings, audio.get());
        encoder.set_interrupt_check(&interrupted);

        Session session(options);
        silence_console(session);
        bar.restart(take.frames);
        VideoRecorder recorder(options.record_width, options.record_height, encoder);
        FrameProgress progress(bar);
        session.seek().add_display_observer(recorder);
        session.seek().add_display_observer(progress);

        int code = session.run();
        bar.finish();
        if (recorder.frames() != take.frames)
            throw std::runtime_error(
                "the recording pass showed " + std::to_string(recorder.frames()) +
                " frames where the first pass counted " + std::to_string(take.frames));
        encoder.finish();
        file.commit();

        double wall = std::chrono::duration<double>(ProgressBar::Clock::now() - started).count();
        double seconds = static_cast<double>(take.frames) *
                         static_cast<double>(settings.rate_denominator) /
                         static_cast<double>(settings.rate_numerator);
        std::fprintf(
            stderr, "globz: wrote %s: %llu frames, %s of video, in %.1f s (%.1f times real time)\n",
            target.string().c_str(), static_cast<unsigned long long>(take.frames),
            clock_text(seconds).c_str(), wall, wall > 0 ? seconds / wall : 0.0);
        return code;
    } catch (const Interrupted&) {
    } catch (const FfmpegEncoder::Interrupted&) {}
    std::fprintf(stderr, "globz: recording interrupted; %s not written\n", target.string().c_str());
    return 130;
}

} // namespace host

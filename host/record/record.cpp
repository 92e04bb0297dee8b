#include "host/record/record.h"
#include "host/image/png_writer.h"

#include "host/image/staged_file.h"
#include "host/record/animated_picture.h"
#include "host/record/ffmpeg_encoder.h"
#include "host/record/progress.h"
#include "host/record/record_panel.h"
#include "host/session/asset_check.h"
#include "host/session/bounded_resampling.h"
#include "host/session/interrupt.h"
#include "host/session/session.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

namespace host {

void AudioRecorder::frame_started(const machine::Machine&, std::uint64_t frame) {
    if (frames_++ == 0) {
        // The sound track starts with the first frame; what came before is dropped.
        first_frame_ = frame;
        advance_in_steps(audio_, gate_.since_reached(machine::Vga::frame_start(frame)), kChunk,
                         [this] { audio_.output().clear(); });
        audio_.output().clear();
        started_ = true;
    }
}

void AudioRecorder::take_pending() {
    if (started_)
        write_pending();
    else
        audio_.output().clear();
}

void AudioRecorder::output_level(machine::Nanoseconds time, std::uint8_t sample) {
    advance_in_steps(audio_, time, kChunk, [this] { take_pending(); });
    audio_.level(time, sample);
    if (!started_)
        audio_.output().clear();
    else if (audio_.output().size() >= kChunk)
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
        advance_in_steps(audio_,
                         gate_.since_reached(machine::Vga::frame_start(first_frame_ + frames_)),
                         kChunk, [this] { write_pending(); });
    write_pending();
    if (std::fflush(out_) != 0)
        throw std::runtime_error("cannot write the sound track to a temporary file");
}

namespace {

// Besides the emulation's: ffmpeg wants the rest.
int drawing_threads() {
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 2u, 4u)) - 1;
}

} // namespace

VideoRecorder::VideoRecorder(int width, int height, const picture::Look& look, VideoOutput& output)
    : width_(width), height_(height), look_(look), output_(output) {
    if (!look.crt) scaler_.emplace(width, height, look.scaling);
}

void VideoRecorder::frame_started(const machine::Machine& m, std::uint64_t frame) {
    if (scaler_) {
        m.vga().render_indexed(m.memory(), frame, indexed_);
        if (scaler_->draws_like_the_window(indexed_.width, indexed_.height)) {
            // A picture and palette as before give the frame sent before, without scaling or
            // converting it again (about a third of a run's frames).
            const machine::IndexedImage& last = last_indexed_;
            bool repeated = frames_ > 0 && indexed_.width == last.width &&
                            indexed_.height == last.height && indexed_.colours == last.colours &&
                            indexed_.index == last.index;
            if (!repeated || !output_.repeat_frame()) {
                scaler_->convert(indexed_, output_.frame_buffer());
                output_.send_frame();
            }
            std::swap(indexed_, last_indexed_);
            last_picture_.width = 0; // the frame sent was not drawn from an RGB picture
            ++frames_;
            return;
        }
    }
    last_indexed_.width = 0; // the frame sent is not that of a picture to compare with
    m.vga().render(m.memory(), frame, picture_);
    // The look draws each picture alike whenever it comes: a repeat is the frame sent before.
    bool repeated = frames_ > 0 && picture_.width == last_picture_.width &&
                    picture_.height == last_picture_.height && picture_.rgb == last_picture_.rgb;
    if (!repeated || !output_.repeat_frame()) {
        if (!drawer_) drawer_.emplace(width_, height_, look_, drawing_threads());
        drawer_->draw(picture_, output_.frame_buffer());
        output_.send_frame();
    }
    std::swap(picture_, last_picture_);
    ++frames_;
}

namespace {

// The bar moves with each frame, and the user can stop the recording between two.
class FrameProgress : public machine::DisplayObserver {
  public:
    explicit FrameProgress(ProgressBar& bar) : bar_(bar) {}
    void frame_started(const machine::Machine&, std::uint64_t) override {
        InterruptSignals::check();
        bar_.update(++frames_);
    }

  private:
    ProgressBar& bar_;
    std::uint64_t frames_ = 0;
};

void silence_console(Session& session) {
    session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
}

struct SilentPass {
    std::uint64_t frames = 0;
    std::uint64_t samples = 0;
};

// The run is deterministic: a pass without the picture gives the whole sound track, and the
// number of frames the picture will have, before ffmpeg starts.
SilentPass take_sound(const Options& options, std::FILE* audio, ProgressBar& bar) {
    Options plain = options;
    plain.trace.reset();
    plain.frames.reset();
    plain.wav.reset();
    Session session(plain);
    silence_console(session);
    session.report_missing_assets(false); // run_record did, before its progress bar
    AudioRecorder recorder(audio, session.start_gate());
    session.start_gate().add_display_observer(recorder);
    session.add_audio_sink(recorder);
    session.run();
    bar.finish();                 // its line is the notice's
    session.report_silent_card(); // the one pass that hears the card
    if (auto* card = session.machine().sound_card()) card->sync();
    session.flush_audio();
    recorder.finish();
    return {recorder.frames(), recorder.samples()};
}

// ffmpeg takes a name with "%d" (or "%03d", "%%") for a pattern of numbered files, even inside
// the hidden name, and would leave those behind instead of the file asked for.
bool ffmpeg_pattern(const std::string& name) {
    return name.find('%') != std::string::npos;
}

} // namespace

int run_record(const Options& options, const RecordOptions& record) {
    const std::filesystem::path& target = *record.file;
    if (target.extension().empty())
        throw UsageError("--record " + target.string() +
                         " needs an extension that names the container, e.g. .mp4");
    if (ffmpeg_pattern(target.filename().string()))
        throw UsageError("--record " + target.string() +
                         ": ffmpeg would take the % for a pattern of numbered files; use a name "
                         "without % (or --frames DIR for one PNG per frame)");
    InterruptSignals signals;
    StagedFile file(target);
    auto started = ProgressBar::Clock::now();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> audio(std::tmpfile(), std::fclose);
    if (!audio) throw std::runtime_error("cannot make a temporary file for the sound track");
    report_asset_problems(options.dir, std::cerr);
    ProgressBar bar("recording", 0);
    bar.status("recording: taking the sound track");
    SilentPass take;
    try {
        take = take_sound(options, audio.get(), bar);
    } catch (const Interrupted&) {
        throw Interrupted{target.string() + " not written"};
    }
    if (take.frames == 0) throw std::runtime_error("the run showed no frame to record");

    EncoderSettings settings;
    settings.program = record.ffmpeg;
    settings.output = file.path();
    settings.shown_name = target.string();
    settings.width = record.width + (record.inspector && !animated_picture(target)
                                         ? PanelBeside::panel_width(record.height)
                                         : 0);
    settings.height = record.height;
    settings.preset = record.preset;
    settings.lossless = record.codec == "ffv1";
    settings.audio_rate = AudioRecorder::kRate;
    settings.picture = animated_picture(target);
    settings.frames = take.frames;
    FfmpegEncoder encoder(settings, audio.get());
    encoder.set_interrupt_check(&InterruptSignals::raised);

    Session session(options, write_png);
    silence_console(session);
    session.report_missing_assets(false);
    bar.restart(take.frames);
    std::optional<VideoRecorder> video;
    std::optional<AnimatedPictureRecorder> picture;
    std::optional<PanelBeside> beside;
    if (settings.picture) {
        session.start_gate().add_display_observer(
            picture.emplace(record.width, record.height, encoder));
    } else {
        if (record.inspector) {
            beside.emplace(record.width, record.height, encoder);
            session.start_gate().add_display_observer(*beside);
        }
        session.start_gate().add_display_observer(
            video.emplace(record.width, record.height, record.look,
                          beside ? static_cast<VideoOutput&>(*beside) : encoder));
    }
    auto recorded = [&] { return picture ? picture->frames() : video->frames(); };
    FrameProgress progress(bar);
    session.start_gate().add_display_observer(progress);

    int code = 0;
    // A capture that failed after a complete run does not cost the video.
    std::optional<CaptureFailed> capture_failed;
    try {
        code = session.run();
    } catch (const CaptureFailed& e) {
        capture_failed = e;
    } catch (const Interrupted& e) {
        throw Interrupted{target.string() + " not written" +
                          (e.captures.empty() ? "" : "; " + e.captures)};
    }
    bar.finish();
    if (recorded() != take.frames)
        throw std::logic_error("the recording pass showed " + std::to_string(recorded()) +
                               " frames where the first pass counted " +
                               std::to_string(take.frames));
    try {
        encoder.finish();
    } catch (const Interrupted&) {
        std::string held = session.captures_held();
        throw Interrupted{target.string() + " not written" + (held.empty() ? "" : "; " + held)};
    }
    file.commit();

    double wall = std::chrono::duration<double>(ProgressBar::Clock::now() - started).count();
    double seconds = static_cast<double>(take.frames) *
                     static_cast<double>(settings.rate_denominator) /
                     static_cast<double>(settings.rate_numerator);
    std::fprintf(stderr,
                 "globz: wrote %s: %llu frames, %s of %s, in %.1f s (%.1f times real time)\n",
                 target.string().c_str(), static_cast<unsigned long long>(take.frames),
                 duration_text(seconds).c_str(), settings.picture ? "animation" : "video", wall,
                 wall > 0 ? seconds / wall : 0.0);
    if (capture_failed) throw *capture_failed;
    return code;
}

} // namespace host

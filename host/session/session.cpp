#include "host/session/session.h"

#include "driver/program.h"
#include "host/session/asset_check.h"
#include "host/session/console_text.h"
#include "host/session/printable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

bool is_standard_output(const std::filesystem::path& path) {
    struct stat target {
    }, out{};
    return ::stat(path.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

} // namespace

machine::MachineConfig Session::config_for(const Options& options) {
    machine::MachineConfig config;
    config.conventional_kb = options.memory_kb;
    config.costs = options.costs;
    config.dos_directory = options.dir;
    config.max_file_bytes = max_asset_bytes();
    // --- sound
    config.sound_card = options.sound_card;
    if (options.blaster)
        config.blaster = *options.blaster;
    else if (const char* blaster = std::getenv("BLASTER"))
        config.blaster = blaster;
    return config;
}

Session::Session(const Options& options, PictureWriter write_picture)
    : machine_(config_for(options)), keys_(machine_, options.keys, options.prompt_patience),
      gate_(options.start_at, options.start_at_moment), dir_(options.dir),
      console_text_(machine_, options.console), blaster_(config_for(options).blaster.value_or("")) {
    machine_.add_display_observer(keys_);
    if (options.stop_at) machine_.add_display_observer(stop_.emplace(*options.stop_at));
    gate_.attach(machine_); // after the keys: they run from the start
    machine_.add_display_observer(interrupt_);
    if (options.trace) {
        trace_ = std::make_unique<TraceWriter>(*options.trace);
        trace_path_ = *options.trace;
        gate_.add_display_observer(*trace_);
    }
    if (options.frames) {
        frames_ = std::make_unique<FrameWriter>(*options.frames, options.frame_first,
                                                options.frame_last, std::move(write_picture));
        frames_path_ = *options.frames;
        gate_.add_display_observer(*frames_);
    }
    if (options.wav) {
        wav_ = std::make_unique<WavWriter>(*options.wav, options.wav_output_stage);
        wav_path_ = *options.wav;
        add_audio_sink(*wav_);
    }
    // `--wav /dev/stdout | sox ...`: the console mirror would be mixed into the capture.
    console_is_capture_ = (options.trace && is_standard_output(*options.trace)) ||
                          (options.wav && is_standard_output(*options.wav));
    machine_.set_console_sink(
        [this](std::span<const std::uint8_t> bytes) { write_console(console_text(bytes)); });
}

void Session::set_listening(const machine::AudioSink& sink, bool listening) {
    for (AudioFanOut::Listener& l : audio_.sinks)
        if (l.sink == &sink) l.listening = listening;
    attach_audio();
}

void Session::attach_audio() {
    const bool heard = audio_.heard();
    // Back from nobody listening: what the gate holds for its opening is the card's level now.
    if (heard && machine_.audio_sink() != &gated_audio_)
        if (const machine::SoundBlasterDsp* card = machine_.sound_card())
            gated_audio_.hold(card->level());
    machine_.set_audio_sink(heard ? &gated_audio_ : nullptr);
}

void Session::write_console(std::string_view shown) {
    if (shown.empty() || console_is_capture_) return;
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    // Nobody reads the console any more (`globz --headless | head`): the run ends as on SIGTERM.
    if (std::fflush(stdout) != 0 && errno == EPIPE) InterruptSignals::output_closed();
    console_line_open_ = shown.back() != '\n';
}

Session::~Session() {
    end_console_line();
}

// Only a terminal needs it: a file keeps the program's bytes exactly.
void Session::end_console_line() {
    if (!console_line_open_) return;
    console_line_open_ = false;
    if (isatty(STDOUT_FILENO)) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        console_text_.line_ended();
    }
}

void Session::person_at_keyboard() {
    keys_.set_auto_enter(!gate_.reached());
    if (!gate_.reached()) gate_.set_on_reached([this] { keys_.set_auto_enter(false); });
}

int Session::run() {
    if (report_missing_assets_) host::report_asset_problems(dir_, notices_);
    int code = 0;
    bool interrupted = false;
    std::string broke; // a failure of the host in the middle of the run (ffmpeg gone)
    try {
        code = machine::run_program(machine_, program_entry);
    } catch (const Interrupted&) {
        interrupted = true;
    } catch (const StoppedAt&) {
        code = 0;
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& e) {
        broke = e.what();
    }
    if (report_missing_assets_) report_silent_card();
    if (!broke.empty()) {
        // The other captures hold what ran, and the line says so.
        if (!gate_.reached()) {
            abandon_captures();
            throw std::runtime_error(broke);
        }
        std::string failures = finish_captures();
        std::string held = captures_held();
        if (!failures.empty()) held += (held.empty() ? "" : "; ") + failures;
        throw std::runtime_error(broke + (held.empty() ? "" : "; " + held));
    }
    if (!gate_.reached()) {
        bool had_captures = trace_ || frames_ || wav_;
        abandon_captures();
        std::string before = "before " + gate_.target_text();
        if (interrupted)
            throw Interrupted{had_captures ? "no capture written, as the run stopped " + before
                                           : std::string()};
        throw UsageError("the run ended " + before + (had_captures ? "; no capture written" : ""));
    }
    std::string failures = finish_captures();
    if (interrupted) {
        std::string held = captures_held();
        if (!failures.empty()) held += (held.empty() ? "" : "; ") + failures;
        throw Interrupted{held};
    }
    if (!failures.empty()) throw CaptureFailed(failures);
    return code;
}

// With BLASTER naming another line or channel than the card's, the program reports "done" and
// its first block is all that plays: the host says why.
void Session::report_silent_card() {
    const machine::SoundBlasterDsp* card = machine_.sound_card();
    if (!card || card->longest_wait_for_next_block() < machine::kSecond) return;
    char said[64];
    std::snprintf(said, sizeof said, "A%X I%d D%d", card->base_port(), card->irq_line(),
                  card->dma_channel());
    notices_ << "globz: the sound card's interrupt never came, so its sound stopped after one "
                "block: BLASTER says "
             << (blaster_.empty() ? std::string("nothing") : quoted(printable(blaster_, 80)))
             << ", the card is at " << said << std::endl;
}

// The writers stay in place, as the machine and the gate still point at them; only their
// files go.
void Session::abandon_captures() {
    if (trace_) trace_->abandon();
    if (wav_) wav_->abandon();
    held_ = {};
}

std::string Session::finish_captures() {
    std::string failures;
    auto attempt = [&](bool& held, auto&& finish) {
        try {
            finish();
            held = true;
        } catch (const std::runtime_error& e) {
            failures += (failures.empty() ? "" : "; ") + std::string(e.what());
        }
    };
    if (wav_)
        attempt(held_.wav, [&] {
            if (auto* card = machine_.sound_card()) card->sync();
            gated_audio_.flush();
            wav_->finish(audio_time(machine_.now()));
        });
    if (trace_) attempt(held_.trace, [&] { trace_->finish(); });
    if (frames_) attempt(held_.frames, [&] { frames_->finish(); });
    return failures;
}

std::string Session::captures_held() const {
    std::vector<std::string> names;
    if (held_.trace) names.push_back(trace_path_.string());
    if (held_.wav) names.push_back(wav_path_.string());
    if (held_.frames)
        names.push_back(std::to_string(frames_->written()) + " frames in " + frames_path_.string());
    char at[64];
    std::snprintf(at, sizeof at, "%.1f s", static_cast<double>(machine_.now()) / machine::kSecond);
    if (names.empty()) return "";
    std::string list = names[0];
    for (std::size_t i = 1; i < names.size(); ++i)
        list += (i + 1 == names.size() ? " and " : ", ") + names[i];
    return list + (names.size() == 1 && !held_.frames ? " holds" : " hold") + " the run up to " +
           at;
}

} // namespace host

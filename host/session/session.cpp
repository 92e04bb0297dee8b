#include "host/session/session.h"

#include "driver/program.h"
#include "host/session/console_text.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace host {

machine::MachineConfig Session::config_for(const Options& options) {
    machine::MachineConfig config;
    config.conventional_kb = options.memory_kb;
    config.costs = options.costs;
    config.dos_directory = options.dir;
    // --- sound
    config.sound_card = options.sound_card;
    if (options.blaster)
        config.blaster = *options.blaster;
    else if (const char* blaster = std::getenv("BLASTER"))
        config.blaster = blaster;
    return config;
}

Session::Session(const Options& options)
    : machine_(config_for(options)), keys_(machine_, options.keys),
      seek_(options.start_at, options.start_at_moment) {
    machine_.add_display_observer(keys_);
    seek_.attach(machine_); // after the keys: they run from the start
    machine_.set_audio_sink(&audio_from_seek_);
    if (options.trace) {
        trace_ = std::make_unique<TraceWriter>(*options.trace);
        seek_.add_display_observer(*trace_);
    }
    if (options.frames) {
        std::error_code ec;
        std::filesystem::create_directories(*options.frames, ec);
        if (!std::filesystem::is_directory(*options.frames, ec))
            throw std::runtime_error("cannot create frames directory " + options.frames->string());
        frames_ =
            std::make_unique<FrameWriter>(*options.frames, options.frame_first, options.frame_last);
        seek_.add_display_observer(*frames_);
    }
    if (options.wav) {
        wav_ = std::make_unique<WavWriter>(*options.wav, options.wav_output_stage);
        add_audio_sink(*wav_);
    }
    bool raw = options.console == ConsoleMirror::Raw;
    console_mirror_ = [raw,
                       text = ConsoleText(machine_)](std::span<const std::uint8_t> bytes) mutable {
        if (raw) {
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        } else {
            std::string shown = text.convert(bytes);
            std::fwrite(shown.data(), 1, shown.size(), stdout);
        }
        std::fflush(stdout);
    };
    machine_.set_console_sink(
        [this](std::span<const std::uint8_t> bytes) { console_mirror_(bytes); });
}

void Session::person_at_keyboard() {
    keys_.set_auto_enter(!seek_.reached());
    if (!seek_.reached()) seek_.set_on_reached([this] { keys_.set_auto_enter(false); });
}

int Session::run() {
    int code = machine::run_program(machine_, program_entry);
    finish_captures();
    if (!seek_.reached()) throw std::runtime_error("the run ended before " + seek_.target_text());
    return code;
}

void Session::finish_captures() {
    if (std::exchange(captures_finished_, true)) return;
    std::exception_ptr wav_failure;
    if (wav_) {
        if (auto* card = machine_.sound_card()) card->sync();
        try {
            audio_from_seek_.flush();
            wav_->finish(audio_time(machine_.now()));
        } catch (const std::runtime_error&) {
            wav_failure = std::current_exception();
        }
    }
    if (trace_) trace_->finish();
    if (wav_failure) std::rethrow_exception(wav_failure);
}

} // namespace host

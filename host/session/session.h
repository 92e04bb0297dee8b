#pragma once
#include "host/session/captures.h"
#include "host/session/key_feeder.h"
#include "host/session/options.h"
#include "host/session/scene_seek.h"
#include "host/session/wav_writer.h"
#include "machine/machine.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace host {

// One run of the program on a fresh machine with the captures the options ask for.
class Session {
  public:
    // Throws std::runtime_error when a capture cannot be set up.
    explicit Session(const Options& options);

    machine::Machine& machine() { return machine_; }
    // Everything the card plays goes to each of these (the WAV capture, the audio device, a
    // video's sound track), in the order they were added; from the scene of --start-at on,
    // with times counted from there (see audio_time).
    void add_audio_sink(machine::AudioSink& sink) { audio_.sinks.push_back(&sink); }
    void remove_audio_sink(machine::AudioSink& sink) { std::erase(audio_.sinks, &sink); }
    KeyFeeder& keys() { return keys_; }
    // Captures go through it: they begin where --start-at asks.
    SceneSeek& seek() { return seek_; }
    // A person is at the keyboard from the scene of --start-at on; before it nobody sees the
    // program, and its prompts are answered as in a headless run.
    void person_at_keyboard();
    // Hands the level held at the scene of --start-at on, if nothing has changed it since
    // (run() does this for its own captures).
    void flush_audio() { audio_from_seek_.flush(); }
    // Virtual time as the audio sinks count it.
    machine::Nanoseconds audio_time(machine::Nanoseconds t) const { return seek_.since_reached(t); }
    // Runs the program to its end and returns its exit code; throws std::runtime_error when
    // the run ended before the scene of --start-at began.
    int run();
    // Finishes the captures with what has run (run() does this at the end); for a run left
    // before its end. Throws std::runtime_error when one cannot be written.
    void finish_captures();
    // Where the console goes (standard output, as --console asks); a front end may wrap it.
    const std::function<void(std::span<const std::uint8_t>)>& console_mirror() const {
        return console_mirror_;
    }

  private:
    struct AudioFanOut : machine::AudioSink {
        std::vector<machine::AudioSink*> sinks;
        void output_level(machine::Nanoseconds time, std::uint8_t sample) override {
            for (machine::AudioSink* s : sinks) s->output_level(time, sample);
        }
    };
    static machine::MachineConfig config_for(const Options& options);

    AudioFanOut audio_;
    machine::Machine machine_;
    KeyFeeder keys_;
    SceneSeek seek_;
    SeekAudio audio_from_seek_{seek_, audio_};
    std::unique_ptr<TraceWriter> trace_;
    std::unique_ptr<FrameWriter> frames_;
    std::unique_ptr<WavWriter> wav_;
    bool captures_finished_ = false;
    std::function<void(std::span<const std::uint8_t>)> console_mirror_;
};

} // namespace host

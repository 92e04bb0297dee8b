#pragma once
#include "host/captures.h"
#include "host/key_feeder.h"
#include "host/options.h"
#include "host/wav_writer.h"
#include "machine/machine.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace host {

// One run of the program on a fresh machine with the captures the options ask for.
class Session {
  public:
    // Throws std::runtime_error when a capture cannot be set up.
    explicit Session(const Options& options);

    machine::Machine& machine() { return machine_; }
    // Everything the card plays goes to each of these (the WAV capture, the audio device, a
    // video's sound track), in the order they were added.
    void add_audio_sink(machine::AudioSink& sink) { audio_.sinks.push_back(&sink); }
    void remove_audio_sink(machine::AudioSink& sink) { std::erase(audio_.sinks, &sink); }
    KeyFeeder& keys() { return keys_; }
    // Runs the program to its end and returns its exit code.
    int run();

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
    std::unique_ptr<TraceWriter> trace_;
    std::unique_ptr<FrameWriter> frames_;
    std::unique_ptr<WavWriter> wav_;
};

} // namespace host

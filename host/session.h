#pragma once
#include "host/captures.h"
#include "host/key_feeder.h"
#include "host/options.h"
#include "host/scene_seek.h"
#include "host/wav_writer.h"
#include "machine/machine.h"

#include <memory>

namespace host {

// One run of the program on a fresh machine with the captures the options ask for.
class Session {
  public:
    // Throws std::runtime_error when a capture cannot be set up.
    explicit Session(const Options& options);

    machine::Machine& machine() { return machine_; }
    KeyFeeder& keys() { return keys_; }
    // Captures go through it: they begin where --start-at asks.
    SceneSeek& seek() { return seek_; }
    // Runs the program to its end and returns its exit code; throws std::runtime_error when
    // the run ended before the scene of --start-at began.
    int run();

  private:
    static machine::MachineConfig config_for(const Options& options);

    machine::Machine machine_;
    KeyFeeder keys_;
    SceneSeek seek_;
    std::unique_ptr<TraceWriter> trace_;
    std::unique_ptr<FrameWriter> frames_;
    std::unique_ptr<WavWriter> wav_;
    std::unique_ptr<SeekAudio> wav_from_seek_;
};

} // namespace host

#pragma once
#include "host/captures.h"
#include "host/key_feeder.h"
#include "host/options.h"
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
    // Runs the program to its end and returns its exit code.
    int run();

  private:
    static machine::MachineConfig config_for(const Options& options);

    machine::Machine machine_;
    KeyFeeder keys_;
    std::unique_ptr<TraceWriter> trace_;
    std::unique_ptr<FrameWriter> frames_;
    std::unique_ptr<WavWriter> wav_;
};

} // namespace host

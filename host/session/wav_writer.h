#pragma once
#include "host/audio/audio_resampler.h"
#include "host/audio/output_stage.h"
#include "machine/observers.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace host {

// Everything the sound card plays, as a 16-bit mono WAV at 44100 Hz, with silence where
// nothing plays. The header's sizes are written only by finish(), so a file that was not
// finished says it holds no samples.
class WavWriter : public machine::AudioSink {
  public:
    static constexpr unsigned kRate = 44100;

    // Throws when it cannot create the file. `output_stage`: what the loudspeaker gets (see
    // OutputStage) instead of the card's exact levels.
    explicit WavWriter(const std::filesystem::path& path, bool output_stage = false);
    void output_level(machine::Nanoseconds time, std::uint8_t sample) override;
    // Ends the recording at `end` (the run's virtual length) and completes the file;
    // throws when it could not be written completely.
    void finish(machine::Nanoseconds end);

  private:
    void flush_samples();

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    AudioResampler resampler_{kRate};
    std::optional<OutputStage> stage_;
    std::uint64_t data_bytes_ = 0;
    bool failed_ = false;
};

} // namespace host

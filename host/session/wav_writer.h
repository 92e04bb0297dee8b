#pragma once
#include "host/audio/audio_resampler.h"
#include "host/audio/output_stage.h"
#include "host/image/staged_file.h"
#include "machine/observers.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace host {

// Everything the sound card plays, as a 16-bit mono WAV at 44100 Hz, with silence where
// nothing plays, streamed in bounded memory. It is written under a hidden name and becomes
// the file named only when finish() has put the sizes into its header. Into a pipe, where
// nothing can be put back, the header says the longest a WAV can be, as streamed WAVs do:
// readers take the sound up to the end of the stream.
class WavWriter : public machine::AudioSink {
  public:
    static constexpr unsigned kRate = 44100;

    // Throws when it cannot create the file. `output_stage`: what the loudspeaker gets (see
    // OutputStage) instead of the card's exact levels.
    explicit WavWriter(const std::filesystem::path& path, bool output_stage = false);
    void output_level(machine::Nanoseconds time, std::uint8_t sample) override;
    // Ends the recording at `end` (the run's virtual length) and completes the file; when it
    // could not be written completely, removes it and throws std::runtime_error saying why.
    void finish(machine::Nanoseconds end);
    // Removes what was written; the file named stays as it was.
    void abandon();

  private:
    void flush_samples();
    void note_error(int error);

    StagedFile staged_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    AudioResampler resampler_{kRate};
    std::optional<OutputStage> stage_;
    std::uint64_t data_bytes_ = 0;
    int error_ = 0;         // errno of the first failed write
    bool too_long_ = false; // more than a WAV's 32-bit sizes can say
    bool stream_ = false;   // a pipe: the header is written once, before the sound
};

} // namespace host

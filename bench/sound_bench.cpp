// The sound card's share of a headless run: 160 s of 8000 Hz music, looping through DMA
// blocks and resampled to 44100 Hz as --wav does. The whole demo must run at 150 times real
// time or better, so this should take a small part of 160 s / 150 = 1.07 s.
#include "host/audio/audio_resampler.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "sound/sound.h"

#include <benchmark/benchmark.h>

namespace {

struct Resampling : machine::AudioSink {
    host::AudioResampler resampler{44100};
    void output_level(machine::Nanoseconds time, std::uint8_t sample) override {
        resampler.level(time, sample);
        if (resampler.output().size() > 65536) resampler.output().clear();
    }
};

void BM_MusicPlayback(benchmark::State& state) {
    constexpr machine::Nanoseconds kRun = 160 * machine::kSecond;
    for (auto _ : state) {
        machine::Machine m;
        machine::MachineScope scope(m);
        Resampling sink;
        m.set_audio_sink(&sink);
        clear_sound_data();
        FarPtr music{0x4F40, 0};
        for (std::uint32_t i = 0; i < 59248; ++i)
            *m.memory().at(music.linear() + i) = static_cast<std::uint8_t>(i * 37);
        sound_init();
        sound_play(music, 59248, 8000);
        m.advance(kRun);
        sound_done();
        sink.resampler.advance_to(m.now());
        benchmark::DoNotOptimize(sink.resampler.samples_completed());
    }
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(kRun) / 1e9 *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MusicPlayback)->Unit(benchmark::kMillisecond);

} // namespace

// One frame of a recording made from the monitor's colour numbers: the recording's own scaler
// at the sizes people record at, for each scaling. Goal: every size up to 2560 x 1920 records
// at 10 times real time or more (700 frames a second with ffmpeg's share).
#include "host/record/record_scaler.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Arguments: scaling (0 integer, 1 sharp, 2 fit), source height (200 or 400), frame size.
void BM_RecordScaler(benchmark::State& state) {
    machine::IndexedImage picture;
    int source_height = static_cast<int>(state.range(1));
    picture.resize(source_height * 8 / 5, source_height);
    std::uint32_t x = 1;
    for (auto& i : picture.index)
        i = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    for (auto& c : picture.colours)
        c = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    int w = static_cast<int>(state.range(2)), h = static_cast<int>(state.range(3));
    host::RecordScaler scaler(w, h, static_cast<host::picture::Scaling>(state.range(0)));
    std::vector<std::uint8_t> frame(scaler.frame_bytes());
    for (auto _ : state) {
        scaler.convert(picture, frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_RecordScaler)
    ->ArgNames({"scaling", "source", "w", "h"})
    ->ArgsProduct({{1, 2}, {200, 400}, {1280}, {960}})
    ->ArgsProduct({{1, 2}, {200, 400}, {1920}, {1440}})
    ->ArgsProduct({{1, 2}, {200, 400}, {2560}, {1920}})
    ->Args({2, 200, 1000, 750})
    ->Unit(benchmark::kMicrosecond);

} // namespace

// The code tree for 256 leaves and the load of each asset file, on the emulated PC.
#include "machine/machine.h"
#include "machine/pc.h"
#include "packed/code_tree.h"
#include "packed/packed.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Trees are never released; putting the heap back keeps every iteration the same.
class HeapRestore {
  public:
    explicit HeapRestore(machine::Machine& m) : m_(m), saved_(m.dos().heap()) {}
    void operator()() { m_.dos().heap() = saved_; }

  private:
    machine::Machine& m_;
    machine::Heap saved_;
};

void BM_BuildCodeTree256Leaves(benchmark::State& state) {
    machine::Machine m;
    machine::MachineScope scope(m);
    for (int s = 0; s < 256; ++s) freq_table[s] = 1 + (s * 37) % 101;
    HeapRestore restore(m);
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_code_tree());
        state.PauseTiming();
        restore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildCodeTree256Leaves)->Unit(benchmark::kMillisecond);

void BM_LoadAsset(benchmark::State& state, const char* name) {
    machine::MachineConfig config;
    config.dos_directory = std::filesystem::path(GLOBZ_BINARY_DIR) / "data";
    machine::Machine m(config);
    machine::MachineScope scope(m);
    FarPtr buffer = heap_alloc(65535);
    HeapRestore restore(m);
    for (auto _ : state) {
        load_packed(name, buffer);
        state.PauseTiming();
        restore();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_LoadAsset, skull, "skull.pak")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAsset, zupip, "zupip.pak")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAsset, flat1, "flat1.pak")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAsset, flat2, "flat2.pak")->Unit(benchmark::kMillisecond);

} // namespace

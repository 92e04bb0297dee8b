// The drawing primitives at native speed on off-screen pages (no bus cost is charged there),
// with the C library's memcpy and memset on the same 64000 bytes for comparison. The table
// of scripts/bench turns items per second into nanoseconds per pixel.
#include "driver/state.h"
#include "graphics/blit.h"
#include "graphics/rotozoom.h"
#include "graphics/screen.h"
#include "graphics/smooth.h"
#include "machine/machine.h"
#include "machine/pc.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// A machine with two pages of noise, current while it lives.
struct Pages {
    machine::Machine m;
    machine::MachineScope scope{m};
    Page a{0x2000, 0};
    Page b{0x3000, 0};
    Pages() {
        std::uint32_t x = 1;
        for (Page p : {a, b}) {
            std::uint8_t* bytes = m.memory().at(p);
            for (int i = 0; i < kPageBytes; ++i)
                bytes[i] = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        }
        make_trig_tables();
    }
    std::uint8_t* bytes(Page p) { return m.memory().at(p); }
};

void BM_CopyPage(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        copy_page(p.a, p.b);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_CopyPage);

void BM_Memcpy64000(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        std::memcpy(p.bytes(p.b), p.bytes(p.a), kPageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_Memcpy64000);

void BM_ClearPage(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        clear_page(p.a);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_ClearPage);

void BM_Memset64000(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        std::memset(p.bytes(p.a), 0, kPageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_Memset64000);

// The calls the scenes make: start, count, decay, destination offset.
void BM_SmoothSpan(benchmark::State& state) {
    Pages p;
    auto start = static_cast<std::uint16_t>(state.range(0));
    auto count = static_cast<std::uint16_t>(state.range(1));
    auto decay = static_cast<std::uint16_t>(state.range(2));
    auto offset = static_cast<std::int16_t>(state.range(3));
    for (auto _ : state) {
        smooth_span(p.a, start, count, decay, offset);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SmoothSpan)
    ->ArgNames({"start", "count", "decay", "offset"})
    ->Args({320, 63360, 0, 0})      // in place, inside the page
    ->Args({320, 63360, 4, 0})      // in place with decay
    ->Args({0, 64000, 0, 0})        // the whole page, edges too
    ->Args({320, 63360, 0, 320})    // one row down
    ->Args({32000, 32000, 8, -320}) // the flame: one row up with decay
    ->Args({320, 63360, 0, 4});     // four pixels on

void BM_Rotozoom(benchmark::State& state) {
    Pages p;
    auto zoom = static_cast<std::int16_t>(state.range(0));
    std::uint8_t angle = 0;
    for (auto _ : state) {
        rotozoom(p.a, p.b, angle += 7, zoom);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_Rotozoom)->ArgName("zoom")->Arg(128)->Arg(64)->Arg(300);

void BM_BlitRect(benchmark::State& state) {
    Pages p;
    auto width = static_cast<std::uint16_t>(state.range(0));
    auto height = static_cast<std::uint16_t>(state.range(1));
    auto opaque = static_cast<std::uint8_t>(state.range(2));
    auto mirror = static_cast<std::uint8_t>(state.range(3));
    for (auto _ : state) {
        blit_rect(width, height, p.a, 0, 0, p.b, 0, 0, opaque, mirror, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_BlitRect)
    ->ArgNames({"w", "h", "opaque", "mirror"})
    ->Args({320, 95, 1, 0}) // the flame's halves
    ->Args({320, 99, 0, 0}) // transparent
    ->Args({64, 64, 0, 1}); // a small mirrored sprite

} // namespace

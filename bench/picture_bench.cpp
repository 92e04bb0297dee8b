// Drawing the monitor's picture at an output's size on the CPU, as the window without a
// graphics card and the recordings do: every scaling with and without the CRT look, mode 13h
// (320 x 200) and text (640 x 400) pictures, and the conversion of a frame to 4:2:0 video.
// The goal: the CRT look at 1280 x 960 under 2 ms a frame.
#include "host/picture/picture_drawer.h"
#include "host/picture/video_frames.h"
#include "host/picture/yuv420.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

machine::Image noise(int w, int h) {
    machine::Image image;
    image.resize(w, h);
    std::uint32_t x = 1;
    for (auto& c : image.rgb) c = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    return image;
}

// Arguments: scaling (0 integer, 1 sharp, 2 fit), CRT look, source height, output size.
void BM_DrawPicture(benchmark::State& state) {
    auto scaling = static_cast<host::picture::Scaling>(state.range(0));
    host::picture::Look look{scaling, state.range(1) != 0};
    int source_height = static_cast<int>(state.range(2));
    int w = static_cast<int>(state.range(3)), h = static_cast<int>(state.range(4));
    machine::Image picture = noise(source_height * 8 / 5, source_height);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    host::picture::PictureDrawer drawer;
    for (auto _ : state) {
        drawer.draw(picture, look, out.data(), static_cast<std::size_t>(w), w, h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_DrawPicture)
    ->ArgNames({"scaling", "crt", "source", "w", "h"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {200, 400}, {1280}, {960}})
    ->Args({1, 1, 200, 1000, 750})
    ->Args({1, 1, 400, 1920, 1440})
    ->Args({1, 0, 200, 2880, 2160})
    ->Args({1, 1, 200, 2880, 2160})
    ->Unit(benchmark::kMicrosecond);

void BM_Yuv420(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0xFF336699u);
    std::vector<std::uint8_t> frame(pixels.size() * 3 / 2);
    for (auto _ : state) {
        host::picture::xrgb_to_yuv420(pixels.data(), static_cast<std::size_t>(w), w, h, frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_Yuv420)->ArgNames({"w", "h"})->Args({1280, 960})->Unit(benchmark::kMicrosecond);

// A recording's frame: drawn and converted in bands. Arguments: scaling, CRT look, source
// height, threads besides the caller's, video size.
void BM_VideoFrame(benchmark::State& state) {
    host::picture::Look look{static_cast<host::picture::Scaling>(state.range(0)),
                             state.range(1) != 0};
    machine::Image picture =
        noise(static_cast<int>(state.range(2)) * 8 / 5, static_cast<int>(state.range(2)));
    int w = static_cast<int>(state.range(4)), h = static_cast<int>(state.range(5));
    host::picture::VideoFrameDrawer drawer(w, h, look, static_cast<int>(state.range(3)));
    std::vector<std::uint8_t> frame(drawer.frame_bytes());
    for (auto _ : state) {
        drawer.draw(picture, frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_VideoFrame)
    ->ArgNames({"scaling", "crt", "source", "threads", "w", "h"})
    ->ArgsProduct({{1}, {0, 1}, {200, 400}, {0, 1, 3}, {1280}, {960}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

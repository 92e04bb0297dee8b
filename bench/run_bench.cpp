// Whole headless runs: the timedemo (the goal is 150 times real time or better on one core)
// and the start-up to the first prompt (under 50 ms).
#include "host/session/options.h"
#include "host/session/session.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string_view>

namespace {

host::Options headless() {
    host::Options o;
    o.dir = std::filesystem::path(GLOBZ_BINARY_DIR) / "data";
    return o;
}

void BM_WholeHeadlessRun(benchmark::State& state) {
    double virtual_seconds = 0;
    std::uint64_t retraces = 0;
    for (auto _ : state) {
        host::Session session(headless());
        session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
        session.run();
        virtual_seconds += static_cast<double>(session.machine().now()) / machine::kSecond;
        retraces += session.machine().retraces_observed();
    }
    state.counters["x_real_time"] =
        benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
    state.counters["retraces"] =
        benchmark::Counter(static_cast<double>(retraces), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeHeadlessRun)->Unit(benchmark::kMillisecond)->MinTime(3.0);

struct PromptReached {};

// From a fresh machine to the program waiting at its first prompt: allocation, tables, the
// four asset files, the card and the keyboard.
void BM_StartUpToPrompt(benchmark::State& state) {
    for (auto _ : state) {
        host::Session session(headless());
        session.machine().set_console_sink([](std::span<const std::uint8_t> bytes) {
            std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (text.find("Press ENTER") != std::string_view::npos) throw PromptReached{};
        });
        try {
            session.run();
        } catch (const PromptReached&) {}
    }
}
BENCHMARK(BM_StartUpToPrompt)->Unit(benchmark::kMillisecond);

} // namespace

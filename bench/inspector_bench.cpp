// The inspector's panel: taking a view of the machine and drawing it, at the title flame
// (every palette entry written each frame, five heap pages, the sound playing). The goal:
// both together under 1 ms a frame at 1280 x 960.
#include "host/inspector/inspector_view.h"
#include "host/inspector/panel_drawer.h"
#include "host/session/session.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

struct Stop {};

// A session held at the title flame's 900th retrace, with the inspector having followed it.
struct HeldRun : machine::DisplayObserver {
    host::inspector::Inspector inspector;
    std::unique_ptr<host::Session> session;

    HeldRun() {
        host::Options o;
        o.dir = std::filesystem::path(GLOBZ_BINARY_DIR) / "data";
        session = std::make_unique<host::Session>(o);
        session->machine().add_display_observer(*this);
        session->machine().set_console_sink([](std::span<const std::uint8_t>) {});
        try {
            session->run();
        } catch (const Stop&) {}
    }
    void frame_started(const machine::Machine& m, std::uint64_t frame) override {
        inspector.observe_frame(m, frame);
    }
    void retrace_observed(const machine::Machine&, std::uint64_t n) override {
        if (n == 900) throw Stop{};
    }
};

HeldRun& held() {
    static HeldRun run;
    return run;
}

void BM_InspectorView(benchmark::State& state) {
    HeldRun& run = held();
    host::inspector::InspectorView view;
    for (auto _ : state) {
        run.inspector.fill(run.session->machine(), view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InspectorView)->Unit(benchmark::kMicrosecond);

// Argument: the panel's scale (1: 640 x 480, 2: 1280 x 960, 3: 1920 x 1440).
void BM_InspectorPanel(benchmark::State& state) {
    HeldRun& run = held();
    host::inspector::InspectorView view = run.inspector.view(run.session->machine());
    machine::Image out;
    for (auto _ : state) {
        host::inspector::draw_panel(view, out, static_cast<int>(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * out.width * out.height);
}
BENCHMARK(BM_InspectorPanel)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

} // namespace

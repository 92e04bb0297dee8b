// The native drawing of the inspector's panel, for the browser test to hold the page's against:
//   draw_panel DATA_DIR SCENE RETRACE > RGB
// runs headless from the start of scene SCENE (1 to 10) and writes the panel (640 x 480 RGB)
// as it stands at observed retrace RETRACE, followed from the scene's start on.
#include "host/inspector/inspector_view.h"
#include "host/inspector/panel_drawer.h"
#include "host/session/session.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Done {};

struct Watch : machine::DisplayObserver {
    std::uint64_t at = 0;
    host::inspector::Inspector inspector;
    void frame_started(const machine::Machine& m, std::uint64_t frame) override {
        inspector.observe_frame(m, frame);
    }
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override {
        if (n != at) return;
        machine::Image panel;
        host::inspector::draw_panel(inspector.view(m), panel, 1);
        std::fwrite(panel.rgb.data(), 1, panel.rgb.size(), stdout);
        throw Done{};
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: draw_panel DATA_DIR SCENE RETRACE\n");
        return 2;
    }
    host::Options o;
    o.dir = argv[1];
    o.start_at = std::atoi(argv[2]);
    Watch watch;
    watch.at = std::strtoull(argv[3], nullptr, 10);
    host::Session session(o);
    session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
    session.start_gate().add_display_observer(watch);
    try {
        session.run();
    } catch (const Done&) {
        return 0;
    }
    std::fprintf(stderr, "draw_panel: the run never reached that retrace\n");
    return 1;
}

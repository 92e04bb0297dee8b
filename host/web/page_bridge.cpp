#include "host/web/page_bridge.h"

#include <emscripten.h>

#include <string>

// Each call goes to Module.page, the page script's object; the bodies stay one line so that
// the logic lives in the script, where the browser's objects are.

// clang-format off
EM_JS(double, js_page_now_ms, (), { return performance.now(); });
// The three that wait: with Asyncify the program unwinds until the promise is kept; otherwise
// the page marks them WebAssembly.Suspending and the browser suspends the program's stack.
#ifdef GLOBZ_WEB_ASYNCIFY
EM_ASYNC_JS(void, js_wait_display_frame, (), { await Module.page.nextDisplayFrame(); });
EM_ASYNC_JS(void, js_wait_ms, (double ms), { await Module.page.wait(ms); });
EM_ASYNC_JS(void, js_yield_to_browser, (), { await Module.page.yieldToBrowser(); });
#else
EM_JS(void, js_wait_display_frame, (), { return Module.page.nextDisplayFrame(); });
EM_JS(void, js_wait_ms, (double ms), { return Module.page.wait(ms); });
EM_JS(void, js_yield_to_browser, (), { return Module.page.yieldToBrowser(); });
#endif
EM_JS(void, js_show_picture, (const std::uint8_t* rgba, int width, int height), {
    Module.page.showPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, js_show_panel, (const std::uint8_t* rgba, int width, int height), {
    window.globzInspector.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, js_hide_panel, (), { window.globzInspector.hide(); });
EM_JS(void, js_play_samples, (const std::int16_t* samples, int count), {
    Module.page.playSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
EM_JS(void, js_clear_samples, (), { Module.page.clearSamples(); });
EM_JS(int, js_next_input, (std::int32_t* out), {
    const e = Module.page.nextInput();
    if (!e) return 0;
    HEAP32[(out >> 2) + 1] = e.a | 0;
    HEAP32[(out >> 2) + 2] = e.b | 0;
    return e.kind;
});
EM_JS(void, js_trace_line, (const char* text, int length), {
    Module.page.traceLine(UTF8ToString(text, length));
});
EM_JS(void, js_console_output, (const std::uint8_t* bytes, int count), {
    Module.page.consoleOutput(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(void, js_report_status, (double retrace, int scene, double demo_ms, double length_ms,
                               int paused, int text_mode, int volume, int muted, double speed,
                               int at_prompt), {
    Module.page.reportStatus({retrace, scene, demoMs: demo_ms, lengthMs: length_ms,
                              paused: paused !== 0, textMode: text_mode !== 0, volume,
                              muted: muted !== 0, speed, atPrompt: at_prompt !== 0});
});
EM_JS(int, js_queued_samples, (), { return Module.page.queuedSamples(); });
EM_JS(void, js_report_seek_progress, (double done), { Module.page.seekProgress(done); });
EM_JS(void, js_report_run_time, (double ms), { Module.page.runTime(ms); });
EM_JS(void, js_show_error, (const char* text, int length), {
    Module.page.showError(UTF8ToString(text, length));
});
// clang-format on

namespace host::web {

double page_now_ms() {
    return js_page_now_ms();
}
void wait_display_frame() {
    js_wait_display_frame();
}
void wait_ms(double ms) {
    js_wait_ms(ms);
}
void yield_to_browser() {
    js_yield_to_browser();
}

void show_picture(std::span<const std::uint8_t> rgba, int width, int height) {
    js_show_picture(rgba.data(), width, height);
}

void show_panel(std::span<const std::uint8_t> rgba, int width, int height) {
    js_show_panel(rgba.data(), width, height);
}

void hide_panel() {
    js_hide_panel();
}

void play_samples(std::span<const std::int16_t> samples) {
    if (!samples.empty()) js_play_samples(samples.data(), static_cast<int>(samples.size()));
}

void clear_samples() {
    js_clear_samples();
}

int queued_samples() {
    return js_queued_samples();
}

PageInput next_input() {
    std::int32_t out[3] = {};
    PageInput input;
    input.kind = static_cast<PageInput::Kind>(js_next_input(out));
    input.a = out[1];
    input.b = out[2];
    return input;
}

void show_trace_line(std::string_view line) {
    js_trace_line(line.data(), static_cast<int>(line.size()));
}

void console_output(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) js_console_output(bytes.data(), static_cast<int>(bytes.size()));
}

void report_status(const PageStatus& status) {
    js_report_status(static_cast<double>(status.retrace), status.scene, status.demo_ms,
                     status.length_ms, status.paused, status.text_mode, status.volume, status.muted,
                     status.speed, status.at_prompt);
}

void report_seek_progress(double done) {
    js_report_seek_progress(done);
}

void report_run_time(double ms) {
    js_report_run_time(ms);
}

void show_error(std::string_view message) {
    js_show_error(message.data(), static_cast<int>(message.size()));
}

} // namespace host::web

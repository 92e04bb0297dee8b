#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// The page's side of the browser front end: everything the C++ player asks of the page's
// script, in one place. The script (site/page.js) keeps the canvas, Web Audio, the input
// queue and the status that window.globz.status() reports.
namespace host::web {

// The page's clock (performance.now()), in milliseconds.
double page_now_ms();
// Suspends the program until the browser's next display frame (requestAnimationFrame).
void wait_display_frame();
// Suspends the program for a while (a timer, no display frame asked for).
void wait_ms(double ms);
// Suspends the program until the browser has run its other work, without waiting for a
// display frame (for the full-speed modes).
void yield_to_browser();

// A picture of width x height RGBA pixels for the canvas; the latest one goes onto it at the
// browser's next display frame.
void show_picture(std::span<const std::uint8_t> rgba, int width, int height);
// The inspector's panel, width x height RGBA pixels, shown until hide_panel().
void show_panel(std::span<const std::uint8_t> rgba, int width, int height);
void hide_panel();

// Samples for Web Audio, at its context's rate (which the page gives globz_run).
void play_samples(std::span<const std::int16_t> samples);
// Drops what is queued for Web Audio.
void clear_samples();
// Samples queued for Web Audio and not yet played (< 0: unknown).
int queued_samples();

// One input event from the page's queue.
struct PageInput {
    // The player's commands, as the page's buttons, slider and timeline give them.
    enum class Kind : std::int32_t {
        None = 0,
        Key = 1, // a: set-1 make code, plus 0x100 for an E0h key; b: 1 down (+2 a repeat), 0 up
        SetPaused = 2,    // a: 1 paused, 0 playing
        Control = 3,      // a: what a control key does (host::Control), as a button gives it
        SeekTo = 4,       // a: milliseconds of the whole run (the timeline)
        SetVolume = 5,    // a: percent (the slider)
        Step = 6,         // a: observed retraces on, back when negative (while paused)
        SetMuted = 7,     // a: 1 muted, 0 not
        SetSpeed = 8,     // a: the speed in hundredths (25 to 400)
        SetDisplay = 9,   // a: 1 the display on, 0 off
        SeekRetrace = 10, // a: an observed retrace of the whole run
        SeekScene = 11,   // a: a scene, 1 to 10
    };
    Kind kind = Kind::None;
    std::int32_t a = 0;
    std::int32_t b = 0;
};
PageInput next_input();

void show_trace_line(std::string_view line);
void console_output(std::span<const std::uint8_t> bytes);

struct PageStatus {
    std::uint64_t retrace = 0;
    int scene = 0;        // 1 to 10, 0 before the first and after the last
    double demo_ms = 0;   // time of the whole run, as the timeline counts it
    double length_ms = 0; // of the whole run, to the end of the last scene
    bool paused = false;
    bool text_mode = true;
    int volume = 100; // percent
    bool muted = false;
    double speed = 1;
    bool at_prompt = false; // waiting for a key, time standing still
    bool operator==(const PageStatus&) const = default;
};
void report_status(const PageStatus& status);
// A seek on its way: the part done, 0 to 1, for the control bar.
void report_seek_progress(double done);
// How long the program ran, timed as the native --timedemo times it (the setup before apart).
void report_run_time(double ms);
// A message in the page, e.g. an option the page was given that makes no sense.
void show_error(std::string_view message);

} // namespace host::web

#include "host/image/png_writer.h"
#include "host/window/window_run.h"

#include "host/audio/audio_output.h"
#include "host/player/player.h"
#include "host/player/stop_signals.h"
#include "host/session/notices.h"
#include "host/session/run_errors.h"
#include "host/window/window_screen.h"

#include <cstdio>
#include <iostream>

namespace host {

namespace {

int play_in_window(const Options& run, const PlayerSettings& player_settings,
                   const WindowOptions& options) {
    // Opened before anything else, so that without a display nothing has been set up.
    auto window =
        std::make_unique<Window>(WindowSettings{options.scale, options.fullscreen, options.look});
    std::unique_ptr<AudioOutput> audio = AudioOutput::open(std::cerr);

    StopSignals signals;
    SteadyWallClock clock;
    // Its notices start a line of their own, even where the console has left one open.
    Player* playing = nullptr;
    Notices notices([&playing] {
        if (playing) playing->end_console_line();
    });
    WindowScreen screen(*window, options, clock, notices);
    Player player(run, player_settings, screen, clock, audio.get(), &signals);
    player.set_picture_writer(write_png);
    playing = &player;
    int code = player.run();
    if (screen.screenshots_failed() > 0) throw FailureSaid{};

    if (options.audio_stats) {
        if (audio) {
            const AudioStats& s = audio->stats();
            std::fprintf(stderr,
                         "globz: audio %d Hz, device buffer %d samples, latency at most %.1f ms, "
                         "%llu samples dropped, %llu underruns (%llu samples of silence added), "
                         "%llu samples of silence after pauses and seeks, %llu left out before "
                         "the device began to play\n",
                         s.rate, s.device_buffer, s.max_latency_ms,
                         static_cast<unsigned long long>(s.dropped),
                         static_cast<unsigned long long>(s.underruns),
                         static_cast<unsigned long long>(s.underrun_silence),
                         static_cast<unsigned long long>(s.start_silence),
                         static_cast<unsigned long long>(s.dropped_before_start));
        } else {
            std::fprintf(stderr, "globz: audio none\n");
        }
    }
    return code;
}

} // namespace

} // namespace host

int globz_play_in_window(const host::Options& run, const host::PlayerSettings& player,
                         const host::WindowOptions& window) {
    return host::play_in_window(run, player, window);
}

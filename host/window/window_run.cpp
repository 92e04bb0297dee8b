#include "host/window/window_run.h"

#include "host/audio/audio_output.h"
#include "host/player/player.h"
#include "host/player/stop_signals.h"
#include "host/window/window_screen.h"

#include <cstdio>
#include <iostream>

namespace host {

int run_in_window(const Options& options) {
    // Opened before anything else, so that without a display nothing has been set up.
    auto window = std::make_unique<Window>(WindowSettings{options.scale, options.fullscreen});
    std::unique_ptr<AudioOutput> audio = AudioOutput::open(std::cerr);

    StopSignals signals;
    SteadyWallClock clock;
    WindowScreen screen(*window, options, clock, std::cerr);
    Player player(options, player_settings(options), screen, clock, audio.get(), &signals);
    int code = player.run();

    if (options.audio_stats) {
        if (audio) {
            const AudioStats& s = audio->stats();
            std::fprintf(
                stderr,
                "globz: audio %d Hz, device buffer %d samples, latency at most %.1f ms, "
                "%llu underruns, %llu samples of silence added, %llu dropped, %lld for drift\n",
                s.rate, s.device_buffer, s.max_latency_ms,
                static_cast<unsigned long long>(s.underruns),
                static_cast<unsigned long long>(s.silence_added),
                static_cast<unsigned long long>(s.dropped),
                static_cast<long long>(s.drift_adjusted));
        } else {
            std::fprintf(stderr, "globz: audio none\n");
        }
    }
    return code;
}

} // namespace host

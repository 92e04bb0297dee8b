#include "host/window/window_run.h"

#include "host/window/window_player.h"

#include <cstdio>
#include <iostream>

namespace host {

int run_in_window(const Options& options) {
    // Opened before anything else, so that without a display nothing has been set up.
    auto window =
        std::make_unique<Window>(WindowSettings{options.scale, options.fullscreen, options.look});
    Session session(options);
    std::unique_ptr<AudioOutput> audio = AudioOutput::open(std::cerr);
    if (audio) session.add_audio_sink(*audio);

    StopSignals signals;
    SteadyWallClock clock;
    // Its notices start a line of their own, even where the console has left one open.
    WindowPlayer player(session, *window, audio.get(), options, signals, clock, session.notices());
    session.seek().add_display_observer(player); // unseen until the scene of --start-at
    session.person_at_keyboard();
    int code = session.run();
    if (audio) session.remove_audio_sink(*audio);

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

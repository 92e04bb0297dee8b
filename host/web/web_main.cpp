// The browser front end's entry: the page's script calls globz_run with what its URL asked for.
#include "host/player/player.h"
#include "host/session/asset_check.h"
#include "host/session/key_script.h"
#include "host/session/moment.h"
#include "host/session/options.h"
#include "host/session/run_errors.h"
#include "host/session/scene_names.h"
#include "host/web/page_bridge.h"
#include "host/web/web_screen.h"

#include <emscripten.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using host::web::PageSettings;

struct PageRun {
    host::Options options;
    PageSettings page;
    int volume = 100;
    bool muted = false;
};

// What the URL says, in the words of the command line's options.
PageRun parse_run(std::string_view start_at, std::string_view keys, bool trace, bool full_speed,
                  std::string_view pause_at) {
    PageRun run;
    host::Options& o = run.options;
    o.dir = "/data";
    if (!start_at.empty()) {
        if (auto scene = host::parse_scene(start_at)) {
            o.start_at = *scene;
        } else {
            try {
                o.start_at_moment = host::parse_moment(start_at);
            } catch (const std::invalid_argument& e) {
                throw std::invalid_argument("start-at: '" + std::string(start_at) +
                                            "' is neither a scene (" + host::scene_list() +
                                            ", 1 to 10) nor a moment: " + e.what());
            }
        }
    }
    try {
        o.keys = host::parse_key_script(keys);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("keys: ") + e.what());
    }
    if (!pause_at.empty()) {
        host::Moment m;
        try {
            m = host::parse_moment(pause_at);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("pause-at: " + std::string(e.what()));
        }
        if (!m.is_retrace()) throw std::invalid_argument("pause-at takes a retrace, e.g. r700");
        run.page.pause_at = m.at_retrace;
    }
    run.page.trace = trace;
    run.page.full_speed = full_speed;
    return run;
}

} // namespace

// Returns the program's exit code, or 2 for what the page was given that makes no sense
// (the page then shows the message), as the command line does, 1 for a run that failed.
// `audio_rate` is Web Audio's (0: no sound).
extern "C" EMSCRIPTEN_KEEPALIVE int globz_run(const char* start_at, const char* keys, int trace,
                                              int full_speed, const char* pause_at,
                                              const char* timeline_json, int audio_rate, int volume,
                                              int muted) {
    PageRun run;
    host::SceneCatalogue catalogue;
    try {
        run = parse_run(start_at, keys, trace != 0, full_speed != 0, pause_at);
        catalogue = host::SceneCatalogue::from_json(timeline_json);
    } catch (const std::invalid_argument& e) {
        host::web::show_error(std::string("globz: ") + e.what());
        return 2;
    }
    try {
        host::web::PageClock clock(run.page.full_speed);
        host::web::PageScreen screen(run.page, clock);
        std::unique_ptr<host::web::PageAudio> audio;
        if (audio_rate > 0 && !run.page.full_speed)
            audio = std::make_unique<host::web::PageAudio>(audio_rate);
        host::PlayerSettings settings;
        settings.volume = volume;
        settings.muted = muted != 0;
        settings.catalogue = &catalogue;
        host::Player player(
            run.options, settings, screen, clock, audio.get(), nullptr, [](std::string_view text) {
                // The program's console, already as UTF-8, for the browser's.
                host::web::console_output(
                    {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
            });
        clock.watch(player);
        clock.before_turns([&screen] { screen.flush_status(); });
        screen.watch(player);
        double began = host::web::page_now_ms();
        int code = player.run();
        host::web::report_run_time(host::web::page_now_ms() - began);
        screen.flush_status();
        // The console's report scrolled by; the page says why in its own line.
        if (code != 0)
            host::web::show_error("globz: " + host::program_failure(code, run.options.dir));
        else if (run.page.pause_at > screen.last_retrace())
            host::web::show_error("globz: pause-at r" + std::to_string(run.page.pause_at) +
                                  " is past the run's last retrace, r" +
                                  std::to_string(screen.last_retrace()) + "; it did not pause");
        return code;
    } catch (const host::UsageError& e) { // a start-at the run never reaches
        host::web::show_error(std::string("globz: ") + e.what());
        return 2;
    } catch (const std::exception& e) {
        host::web::show_error(std::string("globz: ") + e.what());
        return 1;
    }
}

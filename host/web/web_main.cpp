// The browser front end's entry: the page's script calls globz_run with what its URL asked for.
#include "host/cli/key_script.h"
#include "host/session/scene_seek.h"
#include "host/web/page_bridge.h"
#include "host/web/web_player.h"

#include <emscripten.h>

#include <charconv>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using host::web::WebSettings;

// "r700": an observed retrace from 1.
std::uint64_t parse_retrace(std::string_view text) {
    std::uint64_t n = 0;
    std::string_view digits = text.substr(text.empty() ? 0 : 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (text.empty() || text[0] != 'r' || digits.empty() || error != std::errc{} ||
        end != digits.data() + digits.size() || n == 0)
        throw std::invalid_argument("pause-at: a retrace is r followed by a number from 1");
    return n;
}

// Ten numbers of milliseconds separated by commas, ascending.
void parse_scene_starts(std::string_view text, WebSettings& settings) {
    std::size_t scene = 0;
    while (!text.empty() && scene < settings.scene_starts.size()) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        std::int64_t ms = 0;
        auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), ms);
        if (error != std::errc{} || end != item.data() + item.size() || ms < 0 ||
            (scene > 0 && ms * machine::kMillisecond < settings.scene_starts[scene - 1]))
            break;
        settings.scene_starts[scene++] = ms * machine::kMillisecond;
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    if (scene != settings.scene_starts.size() || !text.empty())
        throw std::invalid_argument("the timeline of the scenes is damaged");
}

WebSettings parse_settings(std::string_view start_at, std::string_view keys, bool trace,
                           bool full_speed, std::string_view pause_at,
                           std::string_view scene_starts) {
    WebSettings settings;
    if (!start_at.empty()) {
        auto scene = host::parse_scene(start_at);
        if (!scene)
            throw std::invalid_argument("start-at: unknown scene '" + std::string(start_at) +
                                        "' (one of " + host::scene_list() + ", or 1 to 10)");
        settings.start_at = *scene;
    }
    try {
        settings.keys = host::parse_key_script(keys);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("keys: ") + e.what());
    }
    settings.trace = trace;
    settings.full_speed = full_speed;
    if (!pause_at.empty()) settings.pause_at = parse_retrace(pause_at);
    parse_scene_starts(scene_starts, settings);
    return settings;
}

} // namespace

// Returns the program's exit code, or 2 for what the page was given that makes no sense
// (the page then shows the message), 1 for a run that failed.
extern "C" EMSCRIPTEN_KEEPALIVE int globz_run(const char* start_at, const char* keys, int trace,
                                              int full_speed, const char* pause_at,
                                              const char* scene_starts) {
    WebSettings settings;
    try {
        settings =
            parse_settings(start_at, keys, trace != 0, full_speed != 0, pause_at, scene_starts);
    } catch (const std::invalid_argument& e) {
        host::web::show_error(std::string("globz: ") + e.what());
        return 2;
    }
    try {
        host::web::WebPlayer player(std::move(settings));
        return player.run();
    } catch (const std::exception& e) {
        host::web::show_error(std::string("globz: ") + e.what());
        return 1;
    }
}

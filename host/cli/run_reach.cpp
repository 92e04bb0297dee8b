#include "host/cli/run_reach.h"

#include "host/cli/near_miss.h"
#include "host/session/moment.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// A run its keys end early has no shut-down to count to: it ends at its last retrace then.
machine::Nanoseconds end_of(const SceneCatalogue& run) {
    if (run.retraces() == 0) return run.length();
    return std::max(run.length(), run.retrace_time(run.retraces()));
}

std::string length_text(const SceneCatalogue& run) {
    if (run.retraces() == 0) return "the run ends before its first scene";
    return "the run is " + clock_text(end_of(run)) + " long, " + std::to_string(run.retraces()) +
           " retraces";
}

// The time of a moment of the whole run; nothing past the end.
std::optional<machine::Nanoseconds> time_of(const SceneCatalogue& run, const Moment& moment) {
    if (moment.is_retrace()) {
        if (moment.at_retrace > run.retraces()) return std::nullopt;
        return run.retrace_time(moment.at_retrace);
    }
    if (moment.time > end_of(run)) return std::nullopt;
    return moment.time;
}

} // namespace

std::string run_reach_problem(const SceneCatalogue& run, const Options& o,
                              std::string_view start_at, std::string_view stop_at) {
    machine::Nanoseconds from = 0;
    if (o.start_at != 0) {
        const CatalogueScene* scene = run.scene(o.start_at);
        if (!scene)
            return "--start-at " + std::string(start_at) + ": the run never reaches scene " +
                   std::to_string(o.start_at) + " (" + length_text(run) + ")";
        from = scene->start;
    } else if (o.start_at_moment != Moment{}) {
        auto t = time_of(run, o.start_at_moment);
        if (!t)
            return "--start-at " + std::string(start_at) + " is past the end: " + length_text(run);
        from = *t;
    }
    if (o.stop_at) {
        auto t = time_of(run, *o.stop_at);
        if (!t)
            return "--stop-at " + std::string(stop_at) + " is past the end: " + length_text(run);
        if (*t <= from)
            return "--stop-at " + std::string(stop_at) + " is not after --start-at " +
                   std::string(start_at);
    }
    return "";
}

std::optional<std::string> scene_near_miss(const SceneCatalogue& run, std::string_view typed) {
    std::vector<std::string> names;
    for (const CatalogueScene& scene : run.scenes()) names.emplace_back(scene.name);
    return near_miss(typed, names);
}

} // namespace host

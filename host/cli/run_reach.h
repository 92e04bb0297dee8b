#pragma once
// What --start-at and --stop-at ask of a run, held against the run itself before it starts.
#include "host/session/options.h"
#include "host/session/scene_catalogue.h"

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Why the run cannot meet the options' --start-at and --stop-at ("" when it can): a scene it
// never reaches, a moment past its end, a stop that is not after the start. The message names
// the option as typed and gives the run's length.
std::string run_reach_problem(const SceneCatalogue& run, const Options& options,
                              std::string_view start_at, std::string_view stop_at);

// The scene name that `typed` most likely meant, as for option names.
std::optional<std::string> scene_near_miss(const SceneCatalogue& run, std::string_view typed);

} // namespace host

// Prints the whole run's timeline (see host::SceneCatalogue::json) for the browser page.
#include "host/session/scene_catalogue.h"
#include "host/session/scene_names.h"

#include <cstdio>
#include <exception>

// Exits with 2 for a wrong argument count, 1 when the catalogue is incomplete or an exception is
// caught, and 0 once the JSON has been handed to stdout.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene_times ASSET_DIR\n");
        return 2;
    }
    try {
        host::Options options;
        options.dir = argv[1];
        const host::SceneCatalogue catalogue = host::make_scene_catalogue(options);
        // Tested before anything is printed, so an incomplete run leaves stdout empty and its
        // message goes to stderr.
        if (catalogue.scenes().size() != static_cast<std::size_t>(host::kSceneCount) ||
            catalogue.length() == 0) {
            std::fprintf(stderr, "scene_times: the run did not play every scene\n");
            return 1;
        }
        std::fputs(catalogue.json().c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scene_times: %s\n", e.what());
        return 1;
    }
}

// Prints where each scene begins in a whole headless run, as JSON, for the browser page's
// timeline: milliseconds from the start of the first scene, where the scenes end, and where the
// first scene begins in the whole run (for the page's links to a moment of its timeline).
#include "host/session/scene_seek.h"
#include "host/session/scene_times.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene_times ASSET_DIR\n");
        return 2;
    }
    try {
        host::Options options;
        options.dir = argv[1];
        const std::vector<host::SceneTime> scenes = host::time_scenes(options);
        if (scenes.size() != static_cast<std::size_t>(host::kSceneCount) ||
            scenes.back().length == 0) {
            std::fprintf(stderr, "scene_times: the run did not play every scene\n");
            return 1;
        }
        const machine::Nanoseconds first = scenes.front().start;
        const machine::Nanoseconds end = scenes.back().start + scenes.back().length - first;
        std::printf("{\"scenes\": [\n");
        for (const host::SceneTime& s : scenes)
            std::printf("  {\"name\": \"%s\", \"start_ms\": %lld, \"retrace\": %llu}%s\n",
                        std::string(host::scene_name(s.scene)).c_str(),
                        static_cast<long long>((s.start - first) / machine::kMillisecond),
                        static_cast<unsigned long long>(s.first_retrace),
                        s.scene < host::kSceneCount ? "," : "");
        std::printf("],\n\"end_ms\": %lld, \"end_ns\": %lld, \"first_scene_ns\": %lld}\n",
                    static_cast<long long>(end / machine::kMillisecond),
                    static_cast<long long>(end), static_cast<long long>(first));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scene_times: %s\n", e.what());
        return 1;
    }
}

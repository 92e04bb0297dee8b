#include "host/session/scene_times.h"

#include "host/session/scene_seek.h"
#include "host/session/session.h"

#include <cstdio>

namespace host {

namespace {

class SceneClock : public machine::PostCodeObserver {
  public:
    void post_code(const machine::Machine& m, std::uint8_t code) override {
        if (!scenes.empty() && scenes.back().length == 0)
            scenes.back().length = m.now() - scenes.back().start;
        if (code >= 1 && code <= kSceneCount)
            scenes.push_back({code, m.retraces_observed() + 1, m.now(), 0});
    }
    std::vector<SceneTime> scenes;
};

} // namespace

std::vector<SceneTime> time_scenes(const Options& options) {
    Options plain;
    plain.headless = true;
    plain.dir = options.dir;
    plain.memory_kb = options.memory_kb;
    plain.costs = options.costs;
    plain.blaster = options.blaster;
    plain.sound_card = options.sound_card;
    Session session(plain);
    session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
    SceneClock clock;
    session.machine().add_post_code_observer(clock);
    session.run();
    return clock.scenes;
}

std::string scene_table(const std::vector<SceneTime>& scenes) {
    std::string out = " #  scene              first retrace    starts at     length\n";
    for (const SceneTime& s : scenes) {
        char line[128];
        std::snprintf(line, sizeof line, "%2d  %-18s %13llu %10.3f s %8.3f s\n", s.scene,
                      std::string(scene_name(s.scene)).c_str(),
                      static_cast<unsigned long long>(s.first_retrace),
                      static_cast<double>(s.start) / machine::kSecond,
                      static_cast<double>(s.length) / machine::kSecond);
        out += line;
    }
    return out;
}

} // namespace host

// Prints where each scene begins in a whole headless run, as JSON, for the browser page's
// timeline: milliseconds from the start of the first scene, and where the scenes end.
#include "host/session/scene_seek.h"
#include "host/session/session.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace {

class SceneTimes : public machine::PostCodeObserver {
  public:
    void post_code(const machine::Machine& m, std::uint8_t code) override {
        if (code >= 1 && code <= host::kSceneCount) {
            if (!first_) first_ = m.now();
            starts_[code - 1] = m.now() - *first_;
            retraces_[code - 1] = m.retraces_observed();
        } else if (code == 0 && first_) {
            end_ = m.now() - *first_;
        }
    }
    bool complete() const { return first_ && end_ > 0; }
    void print() const {
        std::printf("{\"scenes\": [\n");
        for (int s = 0; s < host::kSceneCount; ++s)
            std::printf("  {\"name\": \"%s\", \"start_ms\": %lld, \"retrace\": %llu}%s\n",
                        std::string(host::scene_name(s + 1)).c_str(),
                        static_cast<long long>(starts_[s] / machine::kMillisecond),
                        static_cast<unsigned long long>(retraces_[s]),
                        s + 1 < host::kSceneCount ? "," : "");
        std::printf("],\n\"end_ms\": %lld, \"end_ns\": %lld}\n",
                    static_cast<long long>(end_ / machine::kMillisecond),
                    static_cast<long long>(end_));
    }

  private:
    std::optional<machine::Nanoseconds> first_;
    machine::Nanoseconds starts_[host::kSceneCount] = {};
    std::uint64_t retraces_[host::kSceneCount] = {};
    machine::Nanoseconds end_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene_times ASSET_DIR\n");
        return 2;
    }
    try {
        host::Options options;
        options.headless = true;
        options.dir = argv[1];
        host::Session session(options);
        session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
        SceneTimes times;
        session.machine().add_post_code_observer(times);
        int code = session.run();
        if (code != 0 || !times.complete()) {
            std::fprintf(stderr, "scene_times: the run did not play every scene (exit code %d)\n",
                         code);
            return 1;
        }
        times.print();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scene_times: %s\n", e.what());
        return 1;
    }
}

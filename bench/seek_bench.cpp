// Seeks as a viewer makes them: from where the last one landed to a spread of retraces, back
// and forth, each timed from the request to the target's picture on the screen (the goal:
// 150 ms at the median, 300 ms at worst).
#include "host/player/player.h"
#include "host/session/options.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Time stands still unless slept on: the player paces nothing, so only the seeks cost.
class InstantClock : public host::WallClock {
  public:
    TimePoint now() override { return now_; }
    void sleep_until(TimePoint t) override { now_ = std::max(now_, t); }

  private:
    TimePoint now_{};
};

class SeekingScreen : public host::Screen {
  public:
    explicit SeekingScreen(std::vector<std::uint64_t> targets) : targets_(std::move(targets)) {}

    void take_input(host::Player& p) override {
        const machine::Machine& m = p.machine();
        if (m.idle_waiting() && !answered_) p.tap(*host::key_by_name("enter"));
        answered_ = m.idle_waiting();
        if (waiting_ || next_ >= targets_.size() || m.retraces_observed() < 500) return;
        if (next_ == targets_.size() - 1 && !closed_) {
            closed_ = true;
            p.close();
            return;
        }
        waiting_ = true;
        asked_ = Clock::now();
        p.seek({host::SeekTarget::Kind::Retrace, targets_[next_], 0, 0});
    }
    void frame(const machine::Machine& m, std::uint64_t, const host::OsdState&, bool now) override {
        if (!waiting_ || !now) return;
        if (m.retraces_observed() != targets_[next_]) return;
        waiting_ = false;
        times_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - asked_).count());
        if (std::getenv("GLOBZ_SEEK_TIMES"))
            std::fprintf(stderr, "seek to r%llu: %.0f ms\n",
                         static_cast<unsigned long long>(targets_[next_]), times_ms.back());
        ++next_;
    }

    std::vector<double> times_ms;

  private:
    std::vector<std::uint64_t> targets_;
    std::size_t next_ = 0;
    bool waiting_ = false;
    bool answered_ = false;
    bool closed_ = false;
    Clock::time_point asked_{};
};

void seek_to(benchmark::State& state, const std::vector<std::uint64_t>& targets) {
    std::vector<double> all;
    for (auto _ : state) {
        host::Options o;
        o.dir = std::filesystem::path(GLOBZ_BINARY_DIR) / "data";
        SeekingScreen screen(targets);
        InstantClock clock;
        host::Player player(o, {}, screen, clock, nullptr, nullptr, [](std::string_view) {});
        player.run();
        all.insert(all.end(), screen.times_ms.begin(), screen.times_ms.end());
    }
    std::sort(all.begin(), all.end());
    state.counters["median_ms"] = all.empty() ? 0 : all[all.size() / 2];
    state.counters["worst_ms"] = all.empty() ? 0 : all.back();
    state.counters["seeks"] = static_cast<double>(all.size());
}

void BM_SeekShowsTheTargetPicture(benchmark::State& state) {
    // Over the whole run (10678 retraces), as far back as forward; the last entry ends it.
    seek_to(state, {9000, 2000, 2400,  10200, 100,  7000, 6500, 3000, 8000, 1000,
                    5000, 4990, 10600, 600,   6000, 6010, 1500, 9500, 4000, 0});
}
BENCHMARK(BM_SeekShowsTheTargetPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest replays there are: back a little, near the end of the run.
void BM_SeekBackNearTheEnd(benchmark::State& state) {
    seek_to(state, {10600, 10599, 10500, 10400, 10300, 10200, 0});
}
BENCHMARK(BM_SeekBackNearTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

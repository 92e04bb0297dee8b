// The player core driven by a fake screen and the fake wall clock: whole runs, no sleeping.
#include "host/player/player.h"
#include "host/session/captures.h"
#include "host/session/scene_names.h"
#include "tests/host/player/fake_clock.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

using host::Control;
using host::SeekTarget;
using test_support::FakeClock;

namespace {

using Crcs = std::pair<std::uint32_t, std::uint32_t>;

// A viewer who presses Enter at each prompt, and does what the test's script says at the
// retraces it names.
class FakeScreen : public host::Screen {
  public:
    void take_input(host::Player& p) override {
        const machine::Machine& m = p.machine();
        if (!p.at_prompt()) prompt_since_.reset();
        if (p.at_prompt() && !prompt_since_)
            prompt_since_ = clock ? clock->now() : host::WallClock::TimePoint{};
        bool waited = prompt_wait.count() == 0 ||
                      (p.at_prompt() && clock->now() - *prompt_since_ >= prompt_wait);
        if (answer_prompts && m.idle_waiting() && !answered_ && waited)
            p.tap(*host::key_by_name("enter"));
        answered_ = answer_prompts && m.idle_waiting() && waited;
        if (while_input) while_input(p);
    }
    void frame(const machine::Machine& m, std::uint64_t, const host::OsdState& osd,
               bool now) override {
        frame_times.push_back(m.now());
        forced_frames += now;
        last_osd = osd;
    }
    void retrace(const machine::Machine& m, std::uint64_t n) override {
        shown.push_back(n);
        trace[n] = {host::picture_crc(m), host::dac_crc(m)};
        times[n] = m.now();
        if (at_retrace) at_retrace(n);
    }
    void seeking(double done) override {
        progress.push_back(done);
        if (while_seeking) while_seeking(done);
    }

    bool answer_prompts = true;
    // A person answers a prompt after this much wall time at it.
    host::WallClock* clock = nullptr;
    std::chrono::milliseconds prompt_wait{0};
    std::function<void(host::Player&)> while_input;
    std::function<void(std::uint64_t)> at_retrace;
    std::function<void(double)> while_seeking;
    std::vector<std::uint64_t> shown; // in the order shown
    std::map<std::uint64_t, Crcs> trace;
    std::map<std::uint64_t, machine::Nanoseconds> times;
    std::vector<machine::Nanoseconds> frame_times;
    std::size_t forced_frames = 0; // drawn at once (a landing, a pause)
    host::OsdState last_osd;
    std::vector<double> progress; // of the seeks, in the order reported

  private:
    bool answered_ = false;
    std::optional<host::WallClock::TimePoint> prompt_since_;
};

class FakeAudio : public host::AudioDevice {
  public:
    int rate() const override { return 48000; }
    void queue(std::span<const std::int16_t> s) override {
        play();
        samples.insert(samples.end(), s.begin(), s.end());
        queued_ += static_cast<double>(s.size());
        playing_ = true;
        most_queued = std::max(most_queued, queued_);
    }
    void stop() override {
        ++stops;
        queued_ = 0;
        playing_ = false;
    }
    void close() override {}
    // With a clock, a device that plays the queue at its own pace (skew: how much faster).
    std::optional<std::size_t> queued() const override {
        if (!clock) return std::nullopt;
        play();
        return static_cast<std::size_t>(queued_);
    }

    std::vector<std::int16_t> samples;
    int stops = 0;
    host::WallClock* clock = nullptr;
    double skew = 0;
    mutable int underruns = 0;
    mutable double most_queued = 0;

  private:
    void play() const {
        if (!clock) return;
        host::WallClock::TimePoint now = clock->now();
        if (playing_) {
            double due =
                std::chrono::duration<double>(now - played_at_).count() * rate() * (1 + skew);
            if (due > queued_) ++underruns;
            queued_ = std::max(0.0, queued_ - due);
        }
        played_at_ = now;
    }
    mutable double queued_ = 0;
    mutable bool playing_ = false;
    mutable host::WallClock::TimePoint played_at_{};
};

struct Harness {
    FakeScreen screen;
    FakeClock clock;
    FakeAudio audio;
    std::string console;
    host::Player player;
    explicit Harness(
        host::PlayerSettings settings = {},
        host::Options options = test_support::headless_options(test_support::asset_dir()))
        : player(options, settings, screen, clock, &audio, nullptr,
                 [this](std::string_view text) { console += text; }) {
        screen.clock = &clock;
    }
};

// The whole run as the player shows it with nobody touching the controls.
const std::map<std::uint64_t, Crcs>& whole_run() {
    static const std::map<std::uint64_t, Crcs> trace = [] {
        Harness h;
        EXPECT_EQ(h.player.run(), 0);
        return h.screen.trace;
    }();
    return trace;
}

void expect_as_whole_run(const FakeScreen& screen, std::uint64_t from, std::uint64_t count) {
    for (std::uint64_t n = from; n < from + count; ++n) {
        ASSERT_TRUE(screen.trace.count(n)) << n;
        EXPECT_EQ(screen.trace.at(n), whole_run().at(n)) << "retrace " << n;
    }
}

SeekTarget to_retrace(std::uint64_t n) {
    return {SeekTarget::Kind::Retrace, n, 0, 0};
}

} // namespace

TEST(Player, AWholeRunShowsEveryRetraceOnceAndEndsWithTheProgram) {
    Harness h;
    EXPECT_EQ(h.player.run(), 0);
    ASSERT_GT(h.screen.shown.size(), 10000u);
    for (std::size_t i = 0; i < h.screen.shown.size(); ++i) ASSERT_EQ(h.screen.shown[i], i + 1);
    EXPECT_NE(h.console.find("QUITTING"), std::string::npos);
    EXPECT_EQ(h.player.replays(), 0);
}

TEST(Player, PauseHoldsVirtualTimeAndTheSound) {
    Harness h;
    int polls = 0;
    std::size_t samples_at_pause = 0;
    h.screen.at_retrace = [&](std::uint64_t n) {
        if (n == 2000) h.player.control(Control::Pause);
    };
    machine::Nanoseconds held = -1;
    std::size_t frames_at_pause = 0;
    auto wall_at_pause = h.clock.now();
    h.screen.while_input = [&](host::Player& p) {
        if (!p.paused()) return;
        if (polls++ == 0) {
            held = p.machine().now();
            samples_at_pause = h.audio.samples.size();
            frames_at_pause = h.screen.frame_times.size();
            wall_at_pause = h.clock.now();
        }
        EXPECT_EQ(p.machine().now(), held);
        EXPECT_EQ(h.audio.samples.size(), samples_at_pause);
        if (polls == 100) {
            EXPECT_GE(h.clock.now() - wall_at_pause, 99 * host::Player::kPausedPoll);
            p.control(Control::Pause);
            h.screen.while_input = nullptr;
        }
    };
    EXPECT_EQ(h.player.run(), 0);
    EXPECT_EQ(polls, 100);
    // Every picture drawn while paused was of the one held moment.
    for (std::size_t i = frames_at_pause; i < frames_at_pause + 90; ++i)
        EXPECT_EQ(h.screen.frame_times[i], held);
    EXPECT_TRUE(h.screen.last_osd.visible == false);
}

TEST(Player, AStepMovesExactlyOneRetraceEitherWay) {
    Harness h;
    std::vector<Control> script = {Control::StepForward, Control::StepForward, Control::StepForward,
                                   Control::StepBack,    Control::StepBack,    Control::Pause};
    std::vector<std::uint64_t> held_at;
    std::size_t next = 0;
    h.screen.at_retrace = [&](std::uint64_t n) {
        if (n == 3000 && next == 0 && !h.player.paused()) h.player.control(Control::Pause);
    };
    h.screen.while_input = [&](host::Player& p) {
        if (!p.paused() || p.stepping() || next >= script.size()) return;
        held_at.push_back(p.machine().retraces_observed());
        p.control(script[next++]);
    };
    EXPECT_EQ(h.player.run(), 0);
    EXPECT_EQ(held_at, (std::vector<std::uint64_t>{3000, 3001, 3002, 3003, 3002, 3001}));
    EXPECT_EQ(h.player.replays(), 2);
    expect_as_whole_run(h.screen, 3001, 300);
}

TEST(Player, AfterSeeksBackAndForthTheRetracesAreTheWholeRunsOnes) {
    struct Case {
        std::uint64_t at;
        SeekTarget target;
        std::uint64_t lands; // 0: wherever the target's kind says
    };
    const std::vector<Case> cases = {
        {4000, to_retrace(2500), 2500},                                   // back
        {2600, to_retrace(6000), 6000},                                   // forward
        {6100, {SeekTarget::Kind::Time, 0, 30 * machine::kSecond, 0}, 0}, // back, by time
        {3000, {SeekTarget::Kind::Scene, 0, 0, 7}, 0}, // forward to a scene's start
        {7500, {SeekTarget::Kind::Scene, 0, 0, 7}, 0}, // back to it again
    };
    Harness h;
    std::size_t next = 0;
    std::vector<std::uint64_t> landed;
    std::uint64_t last_shown = 0;
    h.screen.at_retrace = [&](std::uint64_t n) {
        if (n < last_shown)
            landed.push_back(n); // a backward landing
        else if (n > last_shown + 1)
            landed.push_back(n); // a forward one
        last_shown = n;
        if (next < cases.size() && n == cases[next].at) h.player.seek(cases[next++].target);
    };
    EXPECT_EQ(h.player.run(), 0);
    ASSERT_EQ(next, cases.size());
    ASSERT_EQ(landed.size(), cases.size());
    EXPECT_EQ(h.player.replays(), 3);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].lands) {
            EXPECT_EQ(landed[i], cases[i].lands) << i;
        }
        expect_as_whole_run(h.screen, landed[i], 60);
    }
    // The same scene start both times, and the time seek at its first retrace from 30 s.
    EXPECT_EQ(landed[3], landed[4]);
    EXPECT_GT(landed[2], 1800u);
    EXPECT_LT(landed[2], 2300u);
    // The console says everything once.
    EXPECT_EQ(h.console.find("ENTERING"), h.console.rfind("ENTERING"));
}

TEST(Player, ASeekReportsItsProgressEveryFewHundredRetracesItReplays) {
    constexpr std::uint64_t every = host::Player::kSeekProgressEvery;
    struct Case {
        std::uint64_t at;
        SeekTarget target;
        std::uint64_t from; // where the replay starts: the start of the run when backward
    };
    const std::vector<Case> cases = {
        {4000, to_retrace(2500), 0},    // back: a fresh machine from the start
        {3000, to_retrace(3900), 3000}, // forward: on from here
        {5000, to_retrace(5100), 5000}, // too short to report
        {2000, to_retrace(1999), 0},    // one retrace back, as a step
    };
    for (const Case& c : cases) {
        Harness h;
        bool asked = false;
        std::uint64_t landed = 0, last = 0;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (asked && !landed && n != last + 1) landed = n;
            last = n;
            if (!asked && n == c.at) {
                asked = true;
                h.player.seek(c.target);
            }
            if (landed && n == landed + 5) h.player.close();
        };
        h.player.run();
        ASSERT_NE(landed, 0u) << c.at;
        const std::uint64_t distance = landed - c.from;
        ASSERT_EQ(h.screen.progress.size(), (distance - 1) / every) << c.at;
        for (std::size_t k = 0; k < h.screen.progress.size(); ++k)
            EXPECT_DOUBLE_EQ(h.screen.progress[k],
                             static_cast<double>((k + 1) * every) / static_cast<double>(distance))
                << c.at << " call " << k;
    }
}

TEST(Player, ASeekByTimeReportsItsProgressInTime) {
    Harness h;
    h.screen.at_retrace = [&](std::uint64_t n) {
        if (n == 6000) h.player.seek({SeekTarget::Kind::Time, 0, 30 * machine::kSecond, 0});
        if (!h.screen.progress.empty() && n == 2500) h.player.close();
    };
    h.player.run();
    const std::vector<double>& p = h.screen.progress;
    ASSERT_GE(p.size(), 5u);
    for (std::size_t k = 1; k < p.size(); ++k) EXPECT_GT(p[k], p[k - 1]);
    EXPECT_GT(p.front(), 0.0);
    EXPECT_GT(p.back(), 0.8);
    EXPECT_LT(p.back(), 1.0);
}

TEST(Player, AScreenClosedDuringASeekEndsTheRunThere) {
    Harness h;
    h.screen.at_retrace = [&](std::uint64_t n) {
        if (n == 6000) h.player.seek(to_retrace(3000));
    };
    h.screen.while_seeking = [&](double) { h.player.close(); };
    EXPECT_EQ(h.player.run(), 0);
    EXPECT_EQ(h.screen.progress.size(), 1u);
    EXPECT_EQ(h.screen.shown.back(), 6000u); // nothing of the replay was shown
    EXPECT_NE(h.console.find("QUITTING"), std::string::npos);
}

TEST(Player, VolumeAndMuteScaleTheSamples) {
    struct Case {
        host::PlayerSettings settings;
        std::vector<Control> at_2000; // pressed at retrace 2000
        int percent_after;            // of the full-volume samples, from there on
        int set_to = -1;              // set_volume at retrace 2000
    };
    const std::vector<Case> cases = {
        {{.volume = 50}, {}, 50},
        {{.muted = true}, {}, 0},
        {{}, {Control::VolumeDown, Control::VolumeDown, Control::VolumeDown}, 70},
        {{.volume = 20}, {Control::Mute, Control::Mute, Control::VolumeUp}, 30},
        {{.volume = 0}, {Control::VolumeDown}, 0},
        {{}, {}, 30, 30}, // the page's slider, set to 30%
    };
    auto play = [](const host::PlayerSettings& settings, const std::vector<Control>& keys,
                   std::size_t& at, int set_to = -1) {
        Harness h(settings);
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (n == 2000) {
                at = h.audio.samples.size();
                for (Control c : keys) h.player.control(c);
                if (set_to >= 0) h.player.set_volume(set_to);
            }
            if (n == 2300) h.player.close();
        };
        h.player.run();
        return h.audio.samples;
    };
    std::size_t at_full = 0;
    const std::vector<std::int16_t> full = play({}, {}, at_full);
    ASSERT_GT(full.size(), at_full + 48000);
    std::size_t loud = 0;
    for (std::size_t i = at_full; i < at_full + 48000; ++i) loud += std::abs(full[i]) > 1000;
    ASSERT_GT(loud, 1000u) << "the music should be playing there";
    for (const Case& c : cases) {
        std::size_t at = 0;
        std::vector<std::int16_t> got = play(c.settings, c.at_2000, at, c.set_to);
        ASSERT_EQ(at, at_full);
        ASSERT_GE(got.size(), at + 48000);
        for (std::size_t i = at; i < at + 48000; ++i)
            ASSERT_EQ(got[i], full[i] * c.percent_after / 100) << "sample " << i;
    }
}

// Unheard while it seeks, the player starts the sound again from the level the card holds:
// the same after a replay from power-on as after a seek forward.
TEST(Player, AfterASeekTheSoundIsTheSameForwardOrBack) {
    auto after_landing = [](std::uint64_t at) {
        Harness h;
        std::size_t from = 0;
        bool asked = false, landed = false;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (n == at && !asked) {
                asked = true;
                h.player.seek(to_retrace(3000));
            } else if (asked && !landed) {
                EXPECT_EQ(n, 3000u);
                landed = true;
                from = h.audio.samples.size();
            } else if (landed && n == 3100) {
                h.player.close();
            }
        };
        h.player.run();
        EXPECT_TRUE(landed);
        EXPECT_EQ(h.player.replays(), at > 3000 ? 1 : 0);
        return std::vector<std::int16_t>(
            h.audio.samples.begin() + static_cast<std::ptrdiff_t>(from), h.audio.samples.end());
    };
    const std::vector<std::int16_t> forward = after_landing(2000);
    const std::vector<std::int16_t> back = after_landing(3500);
    ASSERT_GT(forward.size(), 48000u);
    EXPECT_EQ(back, forward);
}

TEST(Player, AfterTheEndTheControlsDoNothing) {
    Harness h;
    bool tried = false;
    std::uint64_t at_end = 0;
    h.screen.while_input = [&](host::Player& p) {
        if (!p.ended() || tried) return;
        tried = true;
        at_end = p.machine().retraces_observed();
        for (Control c : {Control::Back30s, Control::FirstScene, Control::SceneStart,
                          Control::Pause, Control::Forward5s})
            p.control(c);
        p.seek(to_retrace(100));
        EXPECT_FALSE(p.paused());
    };
    EXPECT_EQ(h.player.run(), 0);
    ASSERT_TRUE(tried);
    EXPECT_EQ(h.player.replays(), 0);
    EXPECT_GT(at_end, 10000u);
    for (std::size_t i = 0; i < h.screen.shown.size(); ++i) ASSERT_EQ(h.screen.shown[i], i + 1);
}

TEST(Player, SeeksPastEitherEndStopAtTheFirstOrLastScenesStart) {
    Harness h;
    int step = 0;
    std::vector<std::pair<std::uint64_t, int>> landings; // retrace, scene
    std::uint64_t last = 0;
    h.screen.at_retrace = [&](std::uint64_t n) {
        if (n != last + 1 && last != 0) landings.push_back({n, h.player.osd().scene});
        last = n;
        if (step == 0 && n == 1500) {
            ++step;
            h.player.seek({SeekTarget::Kind::Time, 0, 0, 0}); // before the first scene
        } else if (step == 1 && landings.size() == 1 && n == landings[0].first + 10) {
            ++step;
            h.player.seek(to_retrace(1'000'000)); // beyond the end
        }
    };
    EXPECT_EQ(h.player.run(), 0);
    ASSERT_EQ(landings.size(), 2u);
    EXPECT_EQ(landings[0].second, 1);
    EXPECT_EQ(landings[1].second, host::kSceneCount);
    expect_as_whole_run(h.screen, landings[1].first, 60);
}

TEST(Player, LoopStartsTheFirstSceneAgainAtTheEndAndEscapeStillEnds) {
    Harness h({.loop = true});
    std::uint64_t last = 0, first_scene = 0, landed = 0;
    h.screen.at_retrace = [&](std::uint64_t n) {
        if (!first_scene && h.player.osd().scene == 1) first_scene = n;
        if (last && n != last + 1 && !landed) {
            landed = n;
        } else if (landed && n == landed + 100) {
            h.player.tap(*host::key_by_name("escape"));
        }
        last = n;
    };
    EXPECT_EQ(h.player.run(), 0);
    EXPECT_EQ(h.player.replays(), 1);
    ASSERT_GT(first_scene, 0u);
    EXPECT_EQ(landed, first_scene);
    expect_as_whole_run(h.screen, landed, 60);
    EXPECT_TRUE(h.player.ended());
    // The shut-down's report once: the end that looped went back before it, Escape's did not.
    std::size_t quits = 0;
    for (std::size_t at = h.console.find("QUITTING"); at != std::string::npos;
         at = h.console.find("QUITTING", at + 1))
        ++quits;
    EXPECT_EQ(quits, 1u);
}

TEST(Player, ASeekFromThePromptGoesThroughItAndLandsWhereAsked) {
    Harness h;
    h.screen.answer_prompts = false;
    std::optional<machine::Nanoseconds> asked_at;
    h.screen.while_input = [&](host::Player& p) {
        if (!asked_at && p.at_prompt()) {
            asked_at = p.machine().now(); // the start-up prompt, nobody answering it
            p.control(Control::Forward30s);
            h.screen.answer_prompts = true; // the one at the end
        }
    };
    std::uint64_t first = 0;
    h.screen.at_retrace = [&](std::uint64_t n) {
        if (!first) first = n;
    };
    EXPECT_EQ(h.player.run(), 0);
    ASSERT_TRUE(asked_at);
    EXPECT_EQ(h.player.replays(), 0);
    EXPECT_EQ(first, h.player.catalogue().retrace_at(*asked_at + 30 * machine::kSecond));
    expect_as_whole_run(h.screen, first, 300);
}

TEST(Player, WhilePausedEnterAndEscapePlayOnAndOtherKeysWait) {
    struct Case {
        const char* key;
        bool plays_on;
    } cases[] = {{"escape", true}, {"a", false}, {"space", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Harness h;
        int polls = 0;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (n == 2000) h.player.control(Control::Pause);
        };
        h.screen.while_input = [&](host::Player& p) {
            if (!p.paused()) return;
            if (++polls == 3) p.tap(*host::key_by_name(c.key)); // the emulated keyboard's
            if (polls == 50) p.control(Control::Pause);
        };
        EXPECT_EQ(h.player.run(), 0);
        EXPECT_EQ(polls, c.plays_on ? 3 : 50);
        // Escape ended the demo at once; the others did nothing to the run.
        EXPECT_EQ(h.screen.shown.back() < 2100, std::string(c.key) == "escape");
    }
}

// The whole run's timeline, as the player and --list-scenes have it.
const host::SceneCatalogue& catalogue() {
    return host::scene_catalogue(test_support::headless_options(test_support::asset_dir()));
}

machine::Nanoseconds retrace_time(std::uint64_t n) {
    return catalogue().retrace_time(n);
}

// Where a seek to a time lands: the retrace at or after it.
std::uint64_t landing_for(machine::Nanoseconds t) {
    return catalogue().retrace_at(t);
}

TEST(Player, WhateverTheWaitAtThePromptTheRunAndItsTimesAreTheWholeRuns) {
    using namespace std::chrono_literals;
    struct Case {
        std::chrono::milliseconds wait; // at the start-up prompt
        std::uint64_t at;               // then, at this retrace
        std::function<void(host::Player&)> ask;
        std::uint64_t lands;
    };
    const machine::Nanoseconds second = machine::kSecond;
    const std::vector<Case> cases = {
        {0ms, 3000,
         [](host::Player& p) {
             p.seek({SeekTarget::Kind::Time, 0, 30 * second, 0});
         },
         landing_for(30 * second)},
        {28000ms, 3000,
         [](host::Player& p) {
             p.seek({SeekTarget::Kind::Time, 0, 30 * second, 0});
         },
         landing_for(30 * second)},
        {28000ms, 3000, [](host::Player& p) { p.control(Control::Back30s); },
         landing_for(retrace_time(3000) - 30 * second)},
        {28000ms, 2000, [](host::Player& p) { p.control(Control::Forward30s); },
         landing_for(retrace_time(2000) + 30 * second)},
        {28000ms, 2000,
         [](host::Player& p) {
             p.seek({SeekTarget::Kind::Scene, 0, 0, 3});
         },
         catalogue().scene(3)->first_retrace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wait.count() << " ms, at r" << c.at);
        Harness h;
        h.screen.prompt_wait = c.wait;
        std::uint64_t last = 0, landed = 0;
        auto wall_at_start = h.clock.now();
        std::optional<std::chrono::nanoseconds> waited;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (!waited) waited = h.clock.now() - wall_at_start;
            if (last && n != last + 1 && !landed) landed = n;
            last = n;
            if (n == c.at && !landed) c.ask(h.player);
            if (landed && n == landed + 300) h.player.close();
        };
        h.player.run();
        ASSERT_TRUE(waited);
        EXPECT_GE(*waited, c.wait);
        EXPECT_EQ(landed, c.lands);
        expect_as_whole_run(h.screen, landed, 300);
        // Every retrace at its time in the whole run: the display's time is the demo's.
        for (auto [n, t] : h.screen.times) ASSERT_EQ(t, retrace_time(n)) << "retrace " << n;
    }
}

TEST(Player, QuickRepeatsCountFromTheSeekOnItsWay) {
    const machine::Nanoseconds second = machine::kSecond;
    struct Case {
        const char* what;
        bool paused;
        std::vector<Control> keys; // at retrace 5000, one right after the other
        std::uint64_t lands;
    };
    const std::vector<Case> cases = {
        {"Right three times",
         false,
         {Control::Forward5s, Control::Forward5s, Control::Forward5s},
         landing_for(retrace_time(5000) + 15 * second)},
        {"Left twice",
         false,
         {Control::Back5s, Control::Back5s},
         landing_for(retrace_time(5000) - 10 * second)},
        {", twice", true, {Control::StepBack, Control::StepBack}, 4998},
        {", then . twice",
         true,
         {Control::StepBack, Control::StepForward, Control::StepForward},
         5001},
        {"Page Down twice",
         false,
         {Control::NextScene, Control::NextScene},
         catalogue().scene(catalogue().scene_at_retrace(5000) + 2)->first_retrace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        std::uint64_t last = 0, landed = 0;
        bool asked = false;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (asked && !landed) landed = n; // the first shown after the keys
            last = n;
            if (n == 5000 && !asked) {
                asked = true;
                if (c.paused) h.player.set_paused(true);
                for (Control k : c.keys) h.player.control(k);
            }
            if (landed && n == landed + 60) h.player.close();
        };
        h.screen.while_input = [&](host::Player& p) {
            if (p.paused() && (landed || last > 5000)) p.set_paused(false);
        };
        h.player.run();
        EXPECT_EQ(landed ? landed : last, c.lands);
        if (landed) expect_as_whole_run(h.screen, landed, 60);
    }
}

TEST(Player, AStartPointIsWherePlayingBeginsNotAFloor) {
    struct Case {
        const char* start_at;
        std::function<void(host::Player&)> ask; // 50 retraces after the start
        bool loop;
        std::uint64_t lands;
    };
    const std::vector<Case> cases = {
        {"credits", [](host::Player& p) { p.control(Control::FirstScene); }, false, 1},
        {"credits",
         [](host::Player& p) {
             p.control(Control::SceneStart);
             p.control(Control::SceneStart);
         },
         false, catalogue().scene(2)->first_retrace},
        {"r3000", [](host::Player& p) { p.seek(to_retrace(1200)); }, false, 1200},
        {"power_off", [](host::Player&) {}, true, 1}, // --loop: the first scene again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start_at);
        host::Options o = test_support::headless_options(test_support::asset_dir());
        if (auto scene = host::parse_scene(c.start_at))
            o.start_at = *scene;
        else
            o.start_at_moment = {3000, 0};
        Harness h({.loop = c.loop}, o);
        std::uint64_t first = 0, last = 0, landed = 0;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (!first) first = n;
            if (last && n != last + 1 && !landed) landed = n;
            last = n;
            if (n == first + 50 && !landed) c.ask(h.player);
            if (landed && n == landed + 60) h.player.close();
        };
        h.player.run();
        EXPECT_EQ(landed, c.lands);
        expect_as_whole_run(h.screen, landed, 60);
    }
}

TEST(Player, SlowerAndFasterGoToTheNextSpeedOfTheListAndStopAtItsEnds) {
    struct Case {
        double from;
        Control control;
        double to;
    } cases[] = {{1, Control::Slower, 0.75},    {1, Control::Faster, 1.5},
                 {0.25, Control::Slower, 0.25}, {4, Control::Faster, 4},
                 {1.2, Control::Slower, 1},     {1.2, Control::Faster, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Harness h({.speed = c.from});
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (n != 10) return;
            h.player.control(c.control);
            h.player.close();
        };
        h.player.run();
        EXPECT_EQ(h.player.speed(), c.to);
    }
}

TEST(Player, AtEachSpeedVirtualTimeRunsAtThatRateAndTheSoundAtItsPitch) {
    for (double speed : host::kSpeeds) {
        SCOPED_TRACE(speed);
        Harness h({.speed = speed});
        std::optional<host::WallClock::TimePoint> wall;
        machine::Nanoseconds from = 0;
        std::size_t samples = 0;
        double rate = 0, pitch = 0;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (n == 2000) {
                wall = h.clock.now();
                from = h.player.machine().now();
                samples = h.audio.samples.size();
            }
            if (n == 2700) {
                const double virtual_s = static_cast<double>(h.player.machine().now() - from) / 1e9;
                rate = virtual_s / std::chrono::duration<double>(h.clock.now() - *wall).count();
                // Samples per second of virtual time: fewer when fast, as a tape played faster.
                pitch = 48000 / (static_cast<double>(h.audio.samples.size() - samples) / virtual_s);
                h.player.close();
            }
        };
        h.player.run();
        EXPECT_NEAR(rate, speed, speed * 0.01);
        EXPECT_NEAR(pitch, speed, speed * 0.01);
        EXPECT_EQ(h.player.osd().speed, speed);
    }
}

TEST(Player, WithTheDeviceClockOffAndFramesInBurstsNoSampleIsDroppedOrAdded) {
    using namespace std::chrono_literals;
    for (double skew : {0.003, -0.003}) {
        SCOPED_TRACE(skew);
        Harness h;
        h.audio.clock = &h.clock;
        h.audio.skew = skew;
        int frames = 0;
        h.screen.while_input = [&](host::Player&) {
            // A loaded machine: every 35th frame comes 20 ms late, the next ones in a burst.
            if (++frames % 35 == 0) h.clock.busy(20ms);
        };
        int underruns_at_start = -1;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (n == 700) {
                underruns_at_start = h.audio.underruns;
                h.audio.most_queued = 0;
            }
            if (n == 700 + 70 * 60) h.player.close(); // a minute
        };
        h.player.run();
        EXPECT_EQ(h.audio.underruns, underruns_at_start);
        EXPECT_LT(h.audio.most_queued, 48000 * 0.050);
        EXPECT_EQ(h.audio.stops, 1); // only the close's
    }
}

TEST(Player, HeldKeysRepeatOnlyWhereThePlayerSaysAndTheRestReachTheProgram) {
    using host::KeyAction;
    const host::KeyCode period = *host::key_by_name("period"), right = *host::key_by_name("right");
    struct Case {
        const char* what;
        host::KeyCode key;
        std::uint64_t lands; // from a pause at 3000
    } cases[] = {
        {". held: a step each repeat", period, 3003},
        {"Right held: one seek", right, landing_for(retrace_time(3000) + 5 * machine::kSecond)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        bool pressed = false;
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (n == 3000 && !pressed) {
                pressed = true;
                h.player.set_paused(true);
                for (KeyAction a :
                     {KeyAction::Down, KeyAction::Repeat, KeyAction::Repeat, KeyAction::Up})
                    h.player.key(c.key, a);
            }
        };
        std::uint64_t held = 0;
        h.screen.while_input = [&](host::Player& p) {
            if (!pressed || !p.paused() || p.stepping()) return;
            held = p.machine().retraces_observed();
            p.close();
        };
        h.player.run();
        EXPECT_EQ(held, c.lands);
    }
}

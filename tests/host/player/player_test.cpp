// The player core driven by a fake screen and the fake wall clock: whole runs, no sleeping.
#include "host/player/player.h"
#include "host/session/captures.h"
#include "tests/host/player/fake_clock.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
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
        if (answer_prompts && m.idle_waiting() && !answered_) p.tap(*host::key_by_name("enter"));
        answered_ = answer_prompts && m.idle_waiting();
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
        if (at_retrace) at_retrace(n);
    }
    void seeking(double done) override {
        progress.push_back(done);
        if (while_seeking) while_seeking(done);
    }

    bool answer_prompts = true;
    std::function<void(host::Player&)> while_input;
    std::function<void(std::uint64_t)> at_retrace;
    std::function<void(double)> while_seeking;
    std::vector<std::uint64_t> shown; // in the order shown
    std::map<std::uint64_t, Crcs> trace;
    std::vector<machine::Nanoseconds> frame_times;
    std::size_t forced_frames = 0; // drawn at once (a landing, a pause)
    host::OsdState last_osd;
    std::vector<double> progress; // of the seeks, in the order reported

  private:
    bool answered_ = false;
};

class FakeAudio : public host::AudioDevice {
  public:
    int rate() const override { return 48000; }
    void queue(std::span<const std::int16_t> s) override {
        samples.insert(samples.end(), s.begin(), s.end());
    }
    void stop() override { ++stops; }
    void close() override {}
    std::vector<std::int16_t> samples;
    int stops = 0;
};

struct Harness {
    FakeScreen screen;
    FakeClock clock;
    FakeAudio audio;
    std::string console;
    host::Player player;
    explicit Harness(host::PlayerSettings settings = {})
        : player(test_support::headless_options(test_support::asset_dir()), settings, screen, clock,
                 &audio, nullptr, [this](std::string_view text) { console += text; }) {}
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
    };
    const std::vector<Case> cases = {
        {{.volume = 50}, {}, 50},
        {{.muted = true}, {}, 0},
        {{}, {Control::VolumeDown, Control::VolumeDown, Control::VolumeDown}, 70},
        {{.volume = 20}, {Control::Mute, Control::Mute, Control::VolumeUp}, 30},
        {{.volume = 0}, {Control::VolumeDown}, 0},
    };
    auto play = [](const host::PlayerSettings& settings, const std::vector<Control>& keys,
                   std::size_t& at) {
        Harness h(settings);
        h.screen.at_retrace = [&](std::uint64_t n) {
            if (n == 2000) {
                at = h.audio.samples.size();
                for (Control c : keys) h.player.control(c);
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
        std::vector<std::int16_t> got = play(c.settings, c.at_2000, at);
        ASSERT_EQ(at, at_full);
        ASSERT_GE(got.size(), at + 48000);
        for (std::size_t i = at; i < at + 48000; ++i)
            ASSERT_EQ(got[i], full[i] * c.percent_after / 100) << "sample " << i;
    }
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

TEST(Player, ASeekOnFromAPromptStopsThereAndTheRunGoesOnWhenAnswered) {
    Harness h;
    h.screen.answer_prompts = false;
    bool asked = false, landed = false;
    machine::Nanoseconds at = 0;
    std::size_t drawn_at_ask = 0;
    h.screen.while_input = [&](host::Player& p) {
        const machine::Machine& m = p.machine();
        if (!asked && m.idle_waiting() && m.now() > machine::kSecond) {
            asked = true; // at the first prompt, before the first scene
            at = m.now();
            drawn_at_ask = h.screen.forced_frames;
            p.control(Control::Forward30s);
        } else if (asked && !landed && h.screen.forced_frames > drawn_at_ask) {
            landed = true; // still at the prompt, a moment on; now a person answers it
            EXPECT_LT(m.now(), at + machine::kSecond);
            EXPECT_EQ(p.osd().scene, 0);
            h.screen.answer_prompts = true;
        }
    };
    EXPECT_EQ(h.player.run(), 0);
    EXPECT_TRUE(landed);
    EXPECT_EQ(h.player.replays(), 0);
    expect_as_whole_run(h.screen, 1, 300); // from there on the whole run's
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

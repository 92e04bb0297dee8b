// --start-at: a run that goes fast and unseen to a scene shows from there exactly what the
// whole run shows, numbered as in the whole run.
#include "host/session/moment.h"
#include "host/session/scene_names.h"
#include "host/session/start_gate.h"
#include "tests/runs/run_support.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace test_support;

namespace {

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Records the observed retraces before the scene, as the gate saw them.
std::uint64_t run_with_trace(host::Options o, const std::filesystem::path& trace) {
    o.trace = trace;
    std::uint64_t before = 0;
    run_session(o, [&](host::Session& s, RunResult&) {
        s.start_gate().set_on_reached([&] { before = s.start_gate().retraces_before(); });
    });
    return before;
}

} // namespace

TEST(SceneNames, NamesAndNumbersOfTheTenScenes) {
    struct Case {
        std::string text;
        std::optional<int> scene;
    };
    const Case cases[] = {{"power_on", 1},
                          {"title_flame", 2},
                          {"credits", 3},
                          {"rotating_picture", 7},
                          {"power_off", 10},
                          {"1", 1},
                          {"10", 10},
                          {"0", std::nullopt},
                          {"11", std::nullopt},
                          {"title_flame_scene", std::nullopt},
                          {"", std::nullopt},
                          {"3x", std::nullopt},
                          {"Credits", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(host::parse_scene(c.text), c.scene) << c.text;
    for (int s = 1; s <= host::kSceneCount; ++s)
        EXPECT_EQ(host::parse_scene(host::scene_name(s)), s);
}

TEST(StartGate, TraceFromASceneIsTheMatchingPartOfTheWholeRun) {
    ScratchDir dir;
    host::Options whole = headless_options(asset_dir());
    run_with_trace(whole, dir.path() / "whole.txt");
    std::vector<std::string> all = lines_of(dir.path() / "whole.txt");
    ASSERT_GT(all.size(), 1000u);

    // A scene, or a moment of the whole run as --start-at reads it.
    struct Case {
        const char* start_at;
        int scene;
    } cases[] = {{"3", 3}, {"10", 10}, {"r5000", 0}, {"95s", 0}, {"1:35", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start_at);
        host::Options o = whole;
        o.start_at = c.scene;
        if (!c.scene) o.start_at_moment = host::parse_moment(c.start_at);
        auto trace = dir.path() / "part.txt";
        std::uint64_t before = run_with_trace(o, trace);
        std::vector<std::string> part = lines_of(trace);
        ASSERT_GT(before, 0u);
        ASSERT_EQ(before + part.size(), all.size());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + static_cast<long>(before)));
        EXPECT_EQ(part.front().substr(0, part.front().find(' ')), std::to_string(before + 1));
        if (std::string(c.start_at) == "r5000") {
            EXPECT_EQ(before, 4999u);
        }
    }
}

TEST(StopAt, TheRunEndsThereWithItsCapturesCompleteAndExitZero) {
    ScratchDir dir;
    host::Options whole = headless_options(asset_dir());
    run_with_trace(whole, dir.path() / "whole.txt");
    std::vector<std::string> all = lines_of(dir.path() / "whole.txt");

    // From a scene or from the start, to a retrace or a time of the whole run.
    struct Case {
        int start_at;
        const char* stop_at;
        std::uint64_t last; // the last retrace in the trace
    } cases[] = {{8, "r6000", 5999}, {0, "r120", 119}, {8, "1:50", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop_at);
        host::Options o = whole;
        o.start_at = c.start_at;
        o.stop_at = host::parse_moment(c.stop_at);
        o.trace = dir.path() / "part.txt";
        o.wav = dir.path() / "part.wav";
        RunResult r = run_session(o);
        EXPECT_EQ(r.exit_code, 0);
        std::vector<std::string> part = lines_of(*o.trace);
        ASSERT_FALSE(part.empty());
        std::uint64_t first = std::stoull(part.front());
        std::uint64_t last = std::stoull(part.back());
        if (c.last) {
            EXPECT_EQ(last, c.last);
        }
        EXPECT_EQ(last - first + 1, part.size());
        EXPECT_TRUE(
            std::equal(part.begin(), part.end(), all.begin() + static_cast<long>(first - 1)));
        // The WAV's header is complete: it counts the samples the file holds.
        std::string wav = read_file(*o.wav);
        ASSERT_GE(wav.size(), 44u);
        EXPECT_GT(le32(wav, 40), 0u);
        EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    }
}

TEST(StartGate, ARunThatEndsBeforeTheSceneSaysSo) {
    host::Options o = headless_options(asset_dir(), "enter@0.5s escape@r20");
    o.start_at = 5;
    try {
        run_session(o);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "the run ended before scene rotating_slogan began");
    }
}

namespace {

struct Level {
    machine::Nanoseconds time;
    std::uint8_t sample;
    bool operator==(const Level&) const = default;
};

struct Levels : machine::AudioSink {
    std::vector<Level> seen;
    void output_level(machine::Nanoseconds t, std::uint8_t s) override { seen.push_back({t, s}); }
};

// A gate for `scene` on a machine of its own, and the levels its audio lets through.
struct GatedLevels {
    explicit GatedLevels(int scene) : gate(scene) { gate.attach(m); }
    // The program says that `scene` begins, as it does with its POST code.
    void begin(int scene) {
        machine::MachineScope scope(m);
        m.port_out(machine::Machine::kPostPort, static_cast<std::uint8_t>(scene));
    }

    machine::Machine m;
    host::StartGate gate;
    Levels inner;
    host::GatedAudio audio{gate, inner};
};

} // namespace

TEST(GatedAudio, BeginsAtTheSceneWithTheLevelHeldThereEvenWhenReportedLate) {
    GatedLevels run(4);
    auto& [m, gate, inner, audio] = run;
    audio.output_level(100, 0x90); // long before: only remembered
    m.advance_to(1'000'000);
    run.begin(4); // at about 1 ms
    machine::Nanoseconds start = gate.reached_at();
    ASSERT_TRUE(gate.reached());
    audio.output_level(start - 500, 0xA0); // from before the opening, reported after it
    EXPECT_TRUE(inner.seen.empty());
    audio.output_level(start + 2000, 0xB0);
    audio.output_level(start + 4000, 0xC0);
    EXPECT_EQ(inner.seen, (std::vector<Level>{{0, 0xA0}, {2000, 0xB0}, {4000, 0xC0}}));
    EXPECT_EQ(gate.since_reached(start + 9000), 9000);
    EXPECT_EQ(gate.since_reached(start - 9000), 0);
}

TEST(GatedAudio, TheWholeRunPassesEverythingOnAsItIs) {
    GatedLevels run(0);
    auto& [m, gate, inner, audio] = run;
    audio.output_level(0, 0x70);
    audio.output_level(5, 0x71);
    audio.flush();
    EXPECT_EQ(inner.seen, (std::vector<Level>{{0, 0x70}, {5, 0x71}}));
}

TEST(GatedAudio, ASilentStretchStillStartsWithTheHeldLevel) {
    GatedLevels run(2);
    auto& [m, gate, inner, audio] = run;
    audio.output_level(10, 0x70);
    run.begin(2);
    audio.flush();
    audio.flush();
    EXPECT_EQ(inner.seen, (std::vector<Level>{{0, 0x70}}));
}

// A sink that stops listening leaves the card reporting to nobody; back, it hears the run from
// the level the card holds then, as one that listened all along does.
TEST(GatedAudio, ASinkBackFromNotListeningStartsAtTheLevelTheCardHolds) {
    constexpr std::uint64_t kBack = 700; // title_flame begins at retrace 411
    struct Returns : machine::DisplayObserver {
        host::Session* session = nullptr;
        Levels* sink = nullptr;
        std::uint8_t level = 0;
        void retrace_observed(const machine::Machine& m, std::uint64_t n) override {
            if (n != kBack) return;
            level = m.sound_card()->level();
            session->set_listening(*sink, true);
        }
    };
    host::Options o = headless_options(asset_dir());
    o.start_at = 2;
    o.stop_at = host::Moment{1000, 0};
    Levels all_along, away;
    Returns back;
    run_session(o, [&](host::Session& s, RunResult&) { s.add_audio_sink(all_along); });
    run_session(o, [&](host::Session& s, RunResult&) {
        s.add_audio_sink(away);
        s.set_listening(away, false);
        EXPECT_EQ(s.machine().audio_sink(), nullptr);
        back.session = &s;
        back.sink = &away;
        s.machine().add_display_observer(back);
    });
    ASSERT_GT(away.seen.size(), 1000u);
    EXPECT_NE(back.level, machine::SoundBlasterDsp::kSilence) << "the music should be playing";
    EXPECT_EQ(away.seen[0], (Level{0, back.level}));
    const machine::Nanoseconds from = away.seen[1].time;
    auto same = std::find_if(all_along.seen.begin(), all_along.seen.end(),
                             [&](const Level& l) { return l.time >= from; });
    ASSERT_EQ(static_cast<std::size_t>(all_along.seen.end() - same), away.seen.size() - 1);
    EXPECT_TRUE(std::equal(same, all_along.seen.end(), away.seen.begin() + 1));
}

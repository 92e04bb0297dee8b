#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace test_support;

namespace {

const std::string kQuitReport = "== QUITTING Quimbo GLOBZ Demo ==\r\n\r\n"
                                "\xFE Restoring sound    : done\r\n"
                                "\xFE Restoring memory   : done\r\n"
                                "\xFE Unhooking keyboard : done\r\n"
                                "\r\nPress ENTER key when ready... ";

std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
        ++n;
    return n;
}

// Records when the program announces each scene.
struct SceneClock : machine::PostCodeObserver {
    std::vector<std::pair<int, machine::Nanoseconds>> seen;
    void post_code(const machine::Machine& m, std::uint8_t code) override {
        seen.emplace_back(code, m.now());
    }
};

struct Startup : ::testing::Test {
    ScratchDir dir;
    SceneClock scenes;
    RunResult run(std::string_view keys) {
        return run_session(headless_options(dir.path(), keys), [&](host::Session& s, RunResult&) {
            s.machine().add_post_code_observer(scenes);
        });
    }
    machine::Nanoseconds first_scene_time() const {
        return scenes.seen.empty() ? -1 : scenes.seen.front().second;
    }
};

} // namespace

TEST_F(Startup, EscapeAtThePromptGoesStraightToTheShutDownOnAClearedScreen) {
    std::vector<std::uint8_t> text_at_end;
    RunResult r =
        run_session(headless_options(dir.path(), "escape@0.1s"), [&](host::Session& s, RunResult&) {
            s.machine().add_post_code_observer(scenes);
        });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(scenes.seen.empty()) << "no scene ran";
    EXPECT_EQ(r.retraces, 0u) << "graphics mode was never entered";
    EXPECT_TRUE(r.console.ends_with("Press ENTER key when ready... " + kQuitReport)) << r.console;
    EXPECT_EQ(count(r.console, "QUITTING"), 1u);
}

TEST_F(Startup, EnterAlreadyHeldMustBeReleasedAndPressedAgain) {
    host::Options o = headless_options(dir.path(), "enter-up@0.5s enter@1s");
    RunResult r = run_session(o, [&](host::Session& s, RunResult& result) {
        s.machine().add_post_code_observer(scenes);
        machine::Machine* m = &s.machine();
        m->set_console_sink([m, &result](std::span<const std::uint8_t> bytes) {
            std::string text(bytes.begin(), bytes.end());
            bool hooked = result.console.ends_with("Hooking keyboard   : ");
            result.console += text;
            // Enter goes down right after the hook, before the prompt is shown.
            if (hooked && text == "done") m->keyboard().send(std::vector<std::uint8_t>{0x1C});
        });
    });
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_FALSE(scenes.seen.empty());
    EXPECT_GE(first_scene_time(), 1'000'000'000);
    EXPECT_LT(first_scene_time(), 1'010'000'000) << "it goes on at the press, not the release";
}

TEST_F(Startup, KeypadEnterStartsTheDemo) {
    RunResult r = run("kpenter@0.5s");
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_FALSE(scenes.seen.empty());
    EXPECT_GE(first_scene_time(), 500'000'000);
    EXPECT_LT(first_scene_time(), 510'000'000);
}

TEST_F(Startup, EscapeDuringTheFinalWaitHasNoEffect) {
    // Long after the demo has ended: the final wait is still there when Escape comes.
    RunResult r = run("enter@0.2s escape@1000s");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(count(r.console, "QUITTING"), 1u);
    EXPECT_TRUE(r.console.ends_with(kQuitReport));
}

TEST_F(Startup, AnEscapeDuringTheShutDownNeitherRestartsNorCutsItShort) {
    host::Options o = headless_options(dir.path(), "escape@0.1s");
    RunResult r = run_session(o, [](host::Session& s, RunResult& result) {
        machine::Machine* m = &s.machine();
        m->set_console_sink([m, &result](std::span<const std::uint8_t> bytes) {
            std::string text(bytes.begin(), bytes.end());
            result.console += text;
            // The shut-down has begun and the handler is still hooked: Escape again.
            if (text.find("QUITTING") != std::string::npos)
                m->keyboard().send(std::vector<std::uint8_t>{0x01});
        });
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(count(r.console, "QUITTING"), 1u);
    EXPECT_TRUE(r.console.ends_with(kQuitReport)) << r.console;
}

namespace {

// Presses Escape a moment after the program announces the chosen scene.
struct EscapeInScene : machine::PostCodeObserver, machine::DisplayObserver {
    machine::Machine* machine = nullptr;
    int scene = 0;
    std::vector<int> codes;
    std::uint64_t retraces_at_escape = 0;
    bool escaped = false;
    void post_code(const machine::Machine&, std::uint8_t code) override {
        codes.push_back(code);
        if (code != scene) return;
        machine->scheduler().at(machine->now() + 300 * machine::kMillisecond, [this] {
            retraces_at_escape = machine->retraces_observed();
            escaped = true;
            machine->keyboard().send(std::vector<std::uint8_t>{0x01});
        });
    }
};

} // namespace

TEST_F(Startup, EscapeDuringEachSceneEndsTheRunThereThroughOneShutDown) {
    for (int scene = 1; scene <= 10; ++scene) {
        EscapeInScene watch;
        watch.scene = scene;
        RunResult r = run_session(headless_options(dir.path()), [&](host::Session& s, RunResult&) {
            watch.machine = &s.machine();
            s.machine().add_post_code_observer(watch);
        });
        EXPECT_EQ(r.exit_code, 0) << scene;
        ASSERT_TRUE(watch.escaped) << scene;
        ASSERT_FALSE(watch.codes.empty());
        EXPECT_EQ(watch.codes.back(), scene) << "no later scene ran";
        EXPECT_EQ(r.retraces, watch.retraces_at_escape) << "nothing was shown after Escape";
        EXPECT_EQ(count(r.console, "QUITTING"), 1u) << scene;
        EXPECT_TRUE(r.console.ends_with(kQuitReport)) << scene;
    }
}

TEST_F(Startup, WithoutACardOnlyTheSoundLineChanges) {
    host::Options with_card = headless_options(dir.path());
    with_card.blaster = "A220 I7 D1";
    host::Options without = headless_options(dir.path());
    without.sound_card.present = false;
    without.blaster = "";
    RunResult a = run_session(with_card);
    RunResult b = run_session(without);
    EXPECT_EQ(a.exit_code, 0);
    EXPECT_EQ(b.exit_code, 0);
    const std::string done = "Initializing sound : done\r\n",
                      failed = "Initializing sound : failed\r\n";
    ASSERT_NE(a.console.find(done), std::string::npos) << a.console;
    std::string expected = a.console;
    expected.replace(expected.find(done), done.size(), failed);
    EXPECT_EQ(b.console, expected);
    EXPECT_EQ(a.retraces, b.retraces) << "the same pictures, silent";
}

namespace {
void copy_assets(const std::filesystem::path& to, std::initializer_list<const char*> names) {
    for (const char* n : names) std::filesystem::copy_file(asset_dir() / n, to / n);
}
} // namespace

TEST_F(Startup, AMissingZupipLeavesTheReportsAsTheyAre) {
    ScratchDir all, partial;
    copy_assets(all.path(), {"skull.pak", "zupip.pak", "flat1.pak", "flat2.pak"});
    copy_assets(partial.path(), {"skull.pak", "flat1.pak", "flat2.pak"});
    RunResult a = run_session(headless_options(all.path()));
    RunResult b = run_session(headless_options(partial.path()));
    EXPECT_EQ(a.exit_code, 0);
    EXPECT_EQ(b.exit_code, 0);
    EXPECT_EQ(a.console, b.console);
}

TEST_F(Startup, AShortAssetEndsWithRunTimeError100BeforeAnythingIsHooked) {
    std::filesystem::path skull = dir.path() / "skull.pak";
    std::FILE* f = std::fopen(skull.c_str(), "wb");
    std::fwrite("PKH", 1, 3, f);
    std::fclose(f);
    RunResult r = run_session(headless_options(dir.path()), [&](host::Session& s, RunResult&) {
        s.machine().add_post_code_observer(scenes);
    });
    EXPECT_EQ(r.exit_code, 100);
    const std::string head = "\xFE Loading the Skull  : Runtime error 100 at ";
    auto at = r.console.find(head);
    ASSERT_NE(at, std::string::npos) << r.console;
    EXPECT_TRUE(r.console.ends_with(".\r\n"));
    EXPECT_EQ(r.console.size(), at + head.size() + std::string("0000:0000.\r\n").size());
    EXPECT_TRUE(scenes.seen.empty());
    EXPECT_EQ(r.console.find("QUITTING"), std::string::npos) << "demo_quit did not run";
}

TEST_F(Startup, AKeyDueAtARetraceDoesNotHoldThePromptForever) {
    // No retrace is observed at the prompt, so the Escape can only come once the demo runs.
    RunResult r = run("escape@r20");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.retraces, 20u);
    EXPECT_EQ(count(r.console, "QUITTING"), 1u);
}

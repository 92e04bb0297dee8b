// The demo played in a real terminal: tmux gives it a pane of known size.
#include "tests/runs/run_support.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace test_support;
using namespace std::chrono_literals;

namespace {

// The pane's text without its colour and attribute sequences.
std::string plain(const std::string& shown) {
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\x1b' && i + 1 < shown.size() && shown[i + 1] == '[') {
            i += 2;
            while (i < shown.size() && !(shown[i] >= '@' && shown[i] <= '~')) ++i;
            continue;
        }
        out += shown[i];
    }
    return out;
}

struct Tmux {
    // A server of its own each time: the last one may still be going away after kill-server,
    // and a new session on its socket then fails with "server exited unexpectedly".
    inline static int made = 0;
    std::string socket = "globz-test-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    ~Tmux() { run("kill-server 2>/dev/null"); }
    int run(const std::string& args) const {
        return std::system(("tmux -L " + socket + " " + args).c_str());
    }
    std::string capture(const std::filesystem::path& into) const {
        run("capture-pane -p -e -t t > " + into.string());
        return read_file(into);
    }
    std::string capture_until(const std::filesystem::path& into, const std::string& text,
                              std::chrono::seconds limit) const {
        std::string shown;
        for (auto end = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < end;) {
            shown = capture(into);
            if (shown.find(text) != std::string::npos ||
                plain(shown).find(text) != std::string::npos)
                break;
            std::this_thread::sleep_for(100ms);
        }
        return shown;
    }
};

// The power-on scene's white dot in 24-bit colour: text screens have no white in them.
const std::string kWhite = "2;255;255;255m";

bool wait_for(const std::filesystem::path& p, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end;) {
        if (std::filesystem::exists(p) && std::filesystem::file_size(p) > 0) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace

TEST(TerminalRun, PlaysInHalfBlocksAndPutsTheTerminalBack) {
    if (std::system("command -v tmux > /dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
    ScratchDir dir;
    Tmux tmux;
    auto exit_file = dir.path() / "exit", before = dir.path() / "before",
         after = dir.path() / "after";
    std::string globz = std::string(GLOBZ_BINARY_DIR) + "/globz";
    std::string command =
        "stty -a > " + before.string() + "; SDL_AUDIODRIVER=dummy COLORTERM=truecolor " + globz +
        " --terminal --dir " + asset_dir().string() + " 2> " + (dir.path() / "err").string() +
        "; echo $? > " + exit_file.string() + "; stty -a > " + after.string() + "; sleep 30";
    ASSERT_EQ(tmux.run("new-session -d -s t -x 100 -y 40 '" + command + "'"), 0);

    // Each step waits for what the pane shows, not for a fixed time: a loaded machine is slower.
    std::string prompt =
        tmux.capture_until(dir.path() / "prompt", "Press ENTER key when ready...", 20s);
    EXPECT_NE(prompt.find("Press ENTER key when ready..."), std::string::npos) << prompt;
    tmux.run("send-keys -t t Enter");
    // The power-on scene's white dot and line, in half blocks and 24-bit colour.
    std::string picture = tmux.capture_until(dir.path() / "picture", kWhite, 20s);
    EXPECT_NE(picture.find("\xE2\x96\x80"), std::string::npos) << "half blocks";
    EXPECT_NE(picture.find(kWhite), std::string::npos) << "24-bit colour";

    tmux.run("send-keys -t t Escape");
    tmux.capture_until(dir.path() / "quit", "Unhooking keyboard : done", 20s);
    tmux.run("send-keys -t t Enter");
    ASSERT_TRUE(wait_for(exit_file, 20s)) << read_file(dir.path() / "err");
    EXPECT_EQ(read_file(exit_file), "0\n");
    EXPECT_EQ(read_file(before), read_file(after)) << "the terminal is as it was";
    std::string end = plain(tmux.capture(dir.path() / "end"));
    EXPECT_NE(end.find("Unhooking keyboard : done"), std::string::npos) << end;
    // The console shown afterwards reads as the headless mirror: code page 437 as UTF-8, and
    // the shut-down report on a line of its own.
    EXPECT_NE(end.find("\xE2\x96\xA0 Unhooking keyboard : done"), std::string::npos) << end;
    EXPECT_NE(end.find("\n== QUITTING"), std::string::npos) << end;
}

namespace {

// The retrace number on the display's line ("... r1234 ..."), 0 when there is none.
std::uint64_t osd_retrace(const std::string& pane) {
    std::string text = plain(pane);
    std::size_t line_end = text.find('\n');
    std::string first = text.substr(0, line_end);
    for (std::size_t at = first.find(" r"); at != std::string::npos; at = first.find(" r", at + 1))
        if (at + 2 < first.size() && std::isdigit(static_cast<unsigned char>(first[at + 2])))
            return std::stoull(first.substr(at + 2));
    return 0;
}

// The time in the run on the display's line ("... 0:12.3 ..."), in tenths; -1 when none.
int osd_tenths(const std::string& pane) {
    std::string text = plain(pane);
    std::string first = text.substr(0, text.find('\n'));
    int minutes = 0, seconds = 0, tenths = 0;
    for (std::size_t at = 0; at < first.size(); ++at)
        if (std::sscanf(first.c_str() + at, " %d:%2d.%1d", &minutes, &seconds, &tenths) == 3 &&
            first[at] == ' ')
            return (minutes * 60 + seconds) * 10 + tenths;
    return -1;
}

} // namespace

TEST(TerminalRun, SpacePausesAndRightAndLeftMoveWhilePausedWhereAsked) {
    if (std::system("command -v tmux > /dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
    ScratchDir dir;
    Tmux tmux;
    auto exit_file = dir.path() / "exit";
    std::string globz = std::string(GLOBZ_BINARY_DIR) + "/globz";
    std::string command = "SDL_AUDIODRIVER=dummy " + globz + " --terminal --osd --dir " +
                          asset_dir().string() + " 2> " + (dir.path() / "err").string() +
                          "; echo $? > " + exit_file.string() + "; sleep 30";
    ASSERT_EQ(tmux.run("new-session -d -s t -x 100 -y 40 '" + command + "'"), 0);
    tmux.capture_until(dir.path() / "prompt", "Press ENTER key when ready...", 20s);
    std::this_thread::sleep_for(1500ms); // a person reading the report: time stands still
    tmux.run("send-keys -t t Enter");
    std::string playing = tmux.capture_until(dir.path() / "playing", "power_on", 20s);
    ASSERT_NE(plain(playing).find("1 power_on"), std::string::npos) << plain(playing);
    // Two seconds into the scene, by the retraces the display counts (the wall clock lags
    // behind on a busy machine).
    constexpr std::uint64_t kInto = 140;
    for (auto end = std::chrono::steady_clock::now() + 60s;
         osd_retrace(playing) < kInto && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(50ms);
        playing = tmux.capture(dir.path() / "playing");
    }
    ASSERT_GE(osd_retrace(playing), kInto) << "not there within 60 s: " << plain(playing);

    tmux.run("send-keys -t t Space");
    std::string paused = tmux.capture_until(dir.path() / "paused", "paused", 10s);
    std::uint64_t held = osd_retrace(paused);
    ASSERT_GT(held, 0u) << plain(paused);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(osd_retrace(tmux.capture(dir.path() / "still")), held) << "virtual time holds";

    int held_time = osd_tenths(paused);
    ASSERT_GE(held_time, 0) << plain(paused);
    tmux.run("send-keys -t t Right"); // 5 s on, still paused
    std::uint64_t moved = held;
    std::string pane;
    for (auto end = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < end && moved == held;)
        moved = osd_retrace(pane = tmux.capture(dir.path() / "moved"));
    EXPECT_GT(moved, held);
    // At the first retrace from 5 s on (the time shown is cut to tenths).
    EXPECT_GE(osd_tenths(pane) - held_time, 49) << plain(pane);
    EXPECT_LE(osd_tenths(pane) - held_time, 52) << plain(pane);
    std::this_thread::sleep_for(300ms);
    std::string after = tmux.capture(dir.path() / "after");
    EXPECT_EQ(osd_retrace(after), moved);
    EXPECT_NE(plain(after).find("paused"), std::string::npos);

    // Back 5 s: a fresh machine replays from power-on, through the prompt, to where it was.
    tmux.run("send-keys -t t Left");
    std::uint64_t back = moved;
    for (auto end = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < end && back == moved;)
        back = osd_retrace(pane = tmux.capture(dir.path() / "back"));
    EXPECT_LT(back, moved) << plain(pane);
    EXPECT_NEAR(osd_tenths(pane), held_time, 1) << plain(pane);
    EXPECT_NE(plain(pane).find("paused"), std::string::npos);

    tmux.run("send-keys -t t Space");
    tmux.run("send-keys -t t C-c"); // ends through the shut-down
    ASSERT_TRUE(wait_for(exit_file, 20s)) << read_file(dir.path() / "err");
    EXPECT_EQ(read_file(exit_file), "0\n");
}

TEST(TerminalRun, CtrlZPutsTheTerminalBackAndFgCarriesOn) {
    if (std::system("command -v tmux > /dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
    ScratchDir dir;
    Tmux tmux;
    // An interactive shell, so that Ctrl+Z stops the job and fg continues it.
    ASSERT_EQ(tmux.run("new-session -d -s t -x 100 -y 40 'env PS1=\"$ \" bash --norc -i'"), 0);
    auto exit_file = dir.path() / "exit", stopped_stty = dir.path() / "stty";
    std::string globz = std::string(GLOBZ_BINARY_DIR) + "/globz";
    tmux.run("send-keys -t t 'SDL_AUDIODRIVER=dummy " + globz + " --terminal --osd --dir " +
             asset_dir().string() + " 2> " + (dir.path() / "err").string() + "' Enter");
    tmux.capture_until(dir.path() / "prompt", "Press ENTER key when ready...", 20s);
    tmux.run("send-keys -t t Enter");
    tmux.capture_until(dir.path() / "playing", "power_on", 20s);

    tmux.run("send-keys -t t C-z");
    std::string stopped = plain(tmux.capture_until(dir.path() / "stopped", "Stopped", 10s));
    EXPECT_NE(stopped.find("Stopped"), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("power_on"), std::string::npos) << "the normal screen: " << stopped;
    // The shell's own terminal settings: a line typed at the prompt is echoed.
    tmux.run("send-keys -t t 'stty -a > " + stopped_stty.string() + "' Enter");
    ASSERT_TRUE(wait_for(stopped_stty, 10s));
    std::string modes = read_file(stopped_stty);
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;

    tmux.run("send-keys -t t fg Enter");
    std::string back = plain(tmux.capture_until(dir.path() / "back", "power_on", 10s));
    EXPECT_NE(back.find("power_on"), std::string::npos) << back;
    EXPECT_EQ(back.find("Stopped"), std::string::npos) << "drawn anew: " << back;
    tmux.run("send-keys -t t C-c"); // with no Enter after it
    tmux.capture_until(dir.path() / "end", "Unhooking keyboard : done", 20s);
    tmux.run("send-keys -t t 'echo $? > " + exit_file.string() + "' Enter"); // fg's, globz's
    ASSERT_TRUE(wait_for(exit_file, 20s)) << read_file(dir.path() / "err");
    EXPECT_EQ(read_file(exit_file), "0\n");
}

// HUP ends a terminal run through the shut-down, SIGQUIT and a second signal at once; each
// capture is complete or absent, no hidden file is left, and the terminal is put back.
TEST(TerminalRun, EveryOtherSignalLeavesCompleteCapturesOrNoneAndTheTerminalBack) {
    if (std::system("command -v tmux > /dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* what;
        int signal, then;
        std::vector<int> exit_codes;
    } cases[] = {
        {"HUP", SIGHUP, 0, {0}},
        {"QUIT", SIGQUIT, 0, {128 + SIGQUIT}},
        {"a second signal", SIGINT, SIGTERM, {128 + SIGINT, 128 + SIGTERM}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Tmux tmux;
        auto exit_file = dir.path() / "exit", before = dir.path() / "before",
             after = dir.path() / "after";
        std::string globz = std::string(GLOBZ_BINARY_DIR) + "/globz";
        std::string command = "cd " + dir.path().string() + "; stty -a > " + before.string() +
                              "; SDL_AUDIODRIVER=dummy COLORTERM=truecolor " + globz +
                              " --terminal --dir " + asset_dir().string() +
                              " --keys enter@0.3s --trace t.txt --wav a.wav 2> err; echo $? > " +
                              exit_file.string() + "; stty -a > " + after.string() + "; sleep 30";
        ASSERT_EQ(tmux.run("new-session -d -s t -x 100 -y 40 '" + command + "'"), 0);
        // In the first scene, past the Enter at 0.3 s: its white dot is drawn, and the signal
        // is noticed at a later frame than the one showing it, after the dot's retrace wait.
        std::string scene = tmux.capture_until(dir.path() / "scene", kWhite, 60s);
        ASSERT_NE(scene.find(kWhite), std::string::npos)
            << "the first scene not shown within 60 s: " << plain(scene);
        // The pane runs a shell, and globz is its one child.
        tmux.run("display -p -t t '#{pane_pid}' > " + (dir.path() / "pane").string());
        std::string shell = read_file(dir.path() / "pane");
        shell.erase(shell.find_last_not_of("\n") + 1);
        std::string children = read_file("/proc/" + shell + "/task/" + shell + "/children");
        pid_t pid = std::atoi(children.c_str());
        ASSERT_GT(pid, 0) << children;
        kill(pid, c.signal);
        if (c.then) kill(pid, c.then);
        ASSERT_TRUE(wait_for(after, 20s));
        int code = std::atoi(read_file(exit_file).c_str());
        EXPECT_NE(std::find(c.exit_codes.begin(), c.exit_codes.end(), code), c.exit_codes.end())
            << code << ": " << read_file(dir.path() / "err");
        EXPECT_EQ(read_file(after), read_file(before)) << "the terminal as it was";
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << entry.path();
        if (code == 0) {
            std::string trace = read_file(dir.path() / "t.txt");
            EXPECT_TRUE(!trace.empty() && trace.back() == '\n');
            EXPECT_GE(std::filesystem::file_size(dir.path() / "a.wav"), 44u);
        }
    }
}

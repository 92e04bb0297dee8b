// globz in a real window on a private X server: the pictures it shows are the headless
// run's, scaled; keys from the host keyboard reach the program; every way of ending is clean.
#include "tests/host/window/window_support.h"
#include "tests/runs/run_support.h"
#include "tests/support/test_files.h"

#include "host/image/png_writer.h"
#include "host/inspector/inspector_view.h"
#include "host/inspector/panel_drawer.h"
#include "host/window/window_screenshots.h"
#include "machine/vga.h"

#include <algorithm>
#include <csignal>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

using namespace window_test;
using test_support::le32;
using test_support::read_file;
using test_support::ScratchDir;

namespace {

const std::string kPrompt = "Press ENTER key when ready... ";

// The run's own data when the build has made it, else an empty folder: either way the
// window and the headless reference see the same files.
std::filesystem::path data_dir(const ScratchDir& scratch) {
    std::error_code ec;
    if (std::filesystem::is_directory(test_support::asset_dir(), ec))
        return test_support::asset_dir();
    return scratch.path();
}

struct StopRun {};

// A headless run in this process that keeps the pictures of chosen monitor frames.
class FramePictures : public machine::DisplayObserver {
  public:
    FramePictures(std::vector<machine::Nanoseconds> times, std::uint64_t last_frame)
        : times_(std::move(times)), last_frame_(last_frame) {}
    void frame_started(const machine::Machine& m, std::uint64_t frame) override {
        for (machine::Nanoseconds t : times_) {
            if (m.now() >= t && !by_time.count(t)) {
                by_time[t].first = frame;
                m.vga().render(m.memory(), frame, by_time[t].second);
            }
        }
        if (frame == last_frame_) {
            m.vga().render(m.memory(), frame, last);
            throw StopRun{};
        }
    }
    std::map<machine::Nanoseconds, std::pair<std::uint64_t, machine::Image>> by_time;
    machine::Image last;

  private:
    std::vector<machine::Nanoseconds> times_;
    std::uint64_t last_frame_;
};

struct Reference {
    std::string console;
    FramePictures pictures;
};

// Console and pictures of a headless run with `keys`, up to monitor frame `last_frame`.
std::unique_ptr<Reference> headless_reference(const std::filesystem::path& dir,
                                              std::string_view keys,
                                              std::vector<machine::Nanoseconds> times,
                                              std::uint64_t last_frame,
                                              std::optional<std::filesystem::path> frames = {}) {
    auto ref =
        std::make_unique<Reference>(Reference{{}, FramePictures(std::move(times), last_frame)});
    host::Options o = test_support::headless_options(dir, keys);
    if (frames) {
        o.frames = *frames;
        o.frame_first = 1;
        o.frame_last = 60;
    }
    host::Session session(o, host::write_png);
    session.machine().set_console_sink([&](std::span<const std::uint8_t> bytes) {
        ref->console.append(bytes.begin(), bytes.end());
    });
    session.machine().add_display_observer(ref->pictures);
    try {
        session.run();
    } catch (const StopRun&) {}
    return ref;
}

// One globz in a window on its own X server.
class WindowRun {
  public:
    explicit WindowRun(std::vector<std::string> args, const Environment* env = nullptr)
        : shots_(scratch_.path() / "shots"), out_(scratch_.path() / "out.txt"),
          err_(scratch_.path() / "err.txt"), audio_(scratch_.path() / "audio.raw") {
        std::vector<std::string> argv = {globz_binary().string(), "--console", "raw",
                                         "--screenshots", shots_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        started_ = std::chrono::steady_clock::now();
        child_ = std::make_unique<Child>(
            argv, env ? *env : window_environment(x_.display(), audio_), out_, err_);
    }
    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }
    // The screenshots saved, not the one being written under its hidden name.
    std::vector<std::filesystem::path> shots() const {
        std::vector<std::filesystem::path> shots = files_in(shots_);
        std::erase_if(shots, [](const auto& p) { return p.filename().string().starts_with('.'); });
        return shots;
    }
    const std::filesystem::path& audio() const { return audio_; }
    const std::string& display() const { return x_.display(); }
    Child& child() { return *child_; }
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }

    bool wait_for_output(const std::string& tail, std::chrono::milliseconds timeout = 15s) {
        return wait_until([&] { return out().ends_with(tail); }, timeout);
    }
    bool wait_for_shots(std::size_t n, std::chrono::milliseconds timeout = 15s) {
        return wait_until([&] { return shots().size() >= n; }, timeout);
    }
    // In the scenes, for a run given --screenshot-at r1: the first retrace has been seen (and
    // is in the trace). The start-up report follows the scene catalogue's own silent run,
    // seconds long in a sanitizer build on a busy machine, hence the long wait.
    ::testing::AssertionResult wait_for_first_scene() {
        if (wait_for_shots(1, 60s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no screenshot of retrace 1 within 60 s";
    }
    // The window's title names `scene` ("globz - 2 title_flame"): the run plays there.
    ::testing::AssertionResult wait_for_title(const std::string& scene,
                                              std::chrono::milliseconds timeout = 60s) {
        if (wait_until(
                [&] {
                    return run_command({"xdotool", "search", "--onlyvisible", "--name",
                                        "^globz - " + scene + "$"},
                                       {{{"DISPLAY", x_.display()}}, {}}) == 0;
                },
                timeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the title did not name " << scene << " within "
               << std::chrono::duration_cast<std::chrono::seconds>(timeout).count() << " s";
    }
    // A key from the host's keyboard into the focused window.
    void key(const std::string& name) {
        ASSERT_EQ(run_command({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                               "^globz( - .*)?$", "windowfocus", "--sync", "key", name},
                              {{{"DISPLAY", x_.display()}}, {}}),
                  0)
            << "xdotool " << name;
    }
    // What a window manager does when the window's close button is pressed.
    void close_window() { ASSERT_TRUE(window_test::close_window(x_.display(), "globz")); }

  private:
    ScratchDir scratch_;
    Xvfb x_;
    std::filesystem::path shots_, out_, err_, audio_;
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<Child> child_;
};

std::smatch shot_name(const std::filesystem::path& shot, std::string& name) {
    std::smatch m;
    name = shot.filename().string();
    std::regex_search(name, m, std::regex("-r(\\d+)-f(\\d+)\\.png$"));
    return m;
}

std::uint64_t retrace_of(const std::filesystem::path& shot) {
    std::string name;
    std::smatch m = shot_name(shot, name);
    return m.empty() ? 0 : std::stoull(m[1]);
}

std::uint64_t frame_of(const std::filesystem::path& shot) {
    std::string name;
    std::smatch m = shot_name(shot, name);
    return m.empty() ? 0 : std::stoull(m[2]);
}

// In the order taken: by monitor frame, and at one frame (time stands still at a prompt and
// while paused) by when the file was written.
std::vector<std::filesystem::path> by_frame(std::vector<std::filesystem::path> shots) {
    std::sort(shots.begin(), shots.end(), [](const auto& a, const auto& b) {
        if (frame_of(a) != frame_of(b)) return frame_of(a) < frame_of(b);
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    return shots;
}

std::filesystem::path headless_frame(const std::filesystem::path& dir, std::uint64_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(n));
    return dir / name;
}

#define SKIP_WITHOUT_XVFB()                                                                        \
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed"

} // namespace

TEST(WindowRun, ShowsWhatTheHeadlessRunShowsAndEndsOnTheHostsKeys) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    // Integer scaling: each shot is the headless picture, pixel for pixel by nearest neighbour.
    WindowRun run({"--dir", dir.string(), "--scale", "3", "--scaling", "integer", "--keys",
                   "enter@0.4s", "--screenshot-at", "0.2s r1 r60"});

    // The start-up report at the prompt, taken by itself at 0.2 s of virtual time; then the
    // scenes' first retraces (when there are scenes) or straight the shut-down.
    ASSERT_TRUE(run.wait_for_shots(1)) << run.err();
    ASSERT_TRUE(wait_until(
        [&] { return run.out().find("QUITTING") != std::string::npos || run.shots().size() >= 3; },
        20s))
        << run.err();
    run.key("Escape"); // ends the scenes; at the final wait it changes nothing
    ASSERT_TRUE(wait_until(
        [&] {
            return run.out().find("QUITTING") != std::string::npos && run.out().ends_with(kPrompt);
        },
        15s))
        << run.out();
    std::size_t before = run.shots().size();
    run.key("F12");
    ASSERT_TRUE(run.wait_for_shots(before + 1)) << run.err();
    EXPECT_TRUE(run.child().running()); // neither Escape nor F12 ends the final wait
    run.key("KP_Enter");
    ASSERT_EQ(run.child().wait(15s), std::optional<int>(0)) << run.err();
    double seconds = run.seconds();

    // By frame: the 0.2 s shot, the retrace shots, the F12 shot.
    std::vector<std::filesystem::path> shots = by_frame(run.shots());
    ASSERT_GE(shots.size(), 2u);
    const std::filesystem::path& startup_shot = shots.front();
    const std::filesystem::path& final_shot = shots.back();

    // The same run headless: with the same keys up to the retrace shots, and with an
    // Escape at any time before it up to the frame of the F12 shot.
    ScratchDir frames;
    auto ref_a = headless_reference(dir, "enter@0.4s", {200 * machine::kMillisecond},
                                    frame_of(final_shot), frames.path());
    auto ref_b =
        headless_reference(dir, "enter@0.4s escape@0.5s enter@100000s", {}, frame_of(final_shot));

    EXPECT_EQ(run.out(), ref_b->console);
    ASSERT_EQ(ref_a->pictures.by_time.size(), 1u);
    const auto& [startup_frame, startup_picture] = ref_a->pictures.by_time.begin()->second;
    EXPECT_EQ(frame_of(startup_shot), startup_frame);
    machine::Image shot = read_png(startup_shot);
    EXPECT_EQ(shot.width, 960);
    EXPECT_EQ(shot.height, 720);
    EXPECT_TRUE(shows_scaled(shot, startup_picture)) << startup_shot;
    EXPECT_TRUE(shows_scaled(read_png(final_shot), ref_b->pictures.last)) << final_shot;

    // Each retrace shot is the headless frame of that retrace, scaled; there are as many.
    std::set<std::uint64_t> window_retraces, headless_retraces;
    for (std::size_t i = 1; i + 1 < shots.size(); ++i) window_retraces.insert(retrace_of(shots[i]));
    for (std::uint64_t n : {1, 60})
        if (std::filesystem::exists(headless_frame(frames.path(), n))) headless_retraces.insert(n);
    EXPECT_EQ(window_retraces, headless_retraces);
    for (std::size_t i = 1; i + 1 < shots.size(); ++i)
        EXPECT_TRUE(shows_scaled(read_png(shots[i]),
                                 read_png(headless_frame(frames.path(), retrace_of(shots[i])))))
            << shots[i];

    // Signed 16-bit mono at 48 kHz, about as long as the run, silent before any music.
    std::string audio = read_file(run.audio());
    EXPECT_EQ(audio.size() % 2, 0u);
    double audio_seconds = static_cast<double>(audio.size()) / (2 * 48000);
    EXPECT_GT(audio_seconds, 0.3);
    EXPECT_LT(audio_seconds, seconds + 0.1);
    const std::size_t startup = 2 * 48000 / 5; // 0.2 s
    ASSERT_GE(audio.size(), startup);
    EXPECT_EQ(audio.substr(0, startup).find_first_not_of('\0'), std::string::npos);
}

TEST(WindowRun, EscapeAndEnterFromTheHostsKeyboard) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    WindowRun run({"--dir", dir.string(), "--scale", "1"});
    ASSERT_TRUE(run.wait_for_output(kPrompt)) << run.err();
    run.key("a"); // not a key the prompt waits for
    run.key("Escape");
    ASSERT_TRUE(wait_until(
        [&] {
            return run.out().find("QUITTING") != std::string::npos && run.out().ends_with(kPrompt);
        },
        10s))
        << run.out();
    run.key("Escape");
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(run.child().running());
    run.key("Return");
    ASSERT_EQ(run.child().wait(10s), std::optional<int>(0)) << run.err();
    EXPECT_EQ(run.out(), headless_reference(dir, "escape@0.5s", {}, 1000000)->console);
}

// A --keys script drives the window run as it drives the headless one, key for key and retrace
// for retrace. A person is at the keyboard, though: the final prompt waits for their Enter
// unless the script gives it, where the headless run presses Enter by itself.
TEST(WindowRun, TheKeyScriptPlaysAsHeadlessAndThePersonAnswersWhatItLeaves) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    struct Case {
        const char* keys;
        bool ends_by_itself;
    } cases[] = {
        {"enter@0.3s escape@1.5s enter@2s", true},
        {"enter@0.3s escape@1.5s", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScratchDir captures;
        const std::filesystem::path trace = captures.path() / "t.txt";
        WindowRun run(
            {"--dir", dir.string(), "--scale", "1", "--keys", c.keys, "--trace", trace.string()});
        if (!c.ends_by_itself) {
            ASSERT_TRUE(wait_until(
                [&] {
                    return run.out().find("QUITTING") != std::string::npos &&
                           run.out().ends_with(kPrompt);
                },
                60s))
                << "not at the final prompt within 60 s: " << run.out();
            std::this_thread::sleep_for(500ms); // more than the headless run's 0.2 s
            EXPECT_TRUE(run.child().running()) << "the final prompt waits for the person";
            run.key("Return");
        }
        ASSERT_EQ(run.child().wait(60s), std::optional<int>(0)) << run.err();

        ScratchDir headless;
        host::Options o = test_support::headless_options(dir, c.keys);
        o.trace = headless.path() / "t.txt";
        test_support::RunResult reference = test_support::run_session(o);
        EXPECT_EQ(read_file(trace), read_file(*o.trace));
        EXPECT_EQ(run.out(), reference.console);
    }
}

// F9 cycles the scaling, F10 toggles the CRT look; F12 saves what is shown.
TEST(WindowRun, F9AndF10ChangeHowThePictureIsDrawn) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    WindowRun run({"--dir", dir.string(), "--scale", "3"});
    ASSERT_TRUE(run.wait_for_output(kPrompt)) << run.err();
    auto shot = [&](std::size_t n) {
        run.key("F12");
        EXPECT_TRUE(run.wait_for_shots(n)) << run.err();
    };
    shot(1); // sharp
    run.key("F10");
    shot(2); // sharp with the look
    run.key("F10");
    run.key("F9");
    shot(3); // fit
    run.key("F9");
    run.key("F9");
    shot(4); // integer, then sharp again
    run.key("Escape");
    ASSERT_TRUE(run.wait_for_output(kPrompt)) << run.out();
    run.key("Return");
    ASSERT_EQ(run.child().wait(10s), std::optional<int>(0)) << run.err();

    std::vector<std::filesystem::path> shots = by_frame(run.shots());
    ASSERT_EQ(shots.size(), 4u);
    std::vector<machine::Image> images;
    for (const auto& path : shots) images.push_back(read_png(path));
    // Share of the lit components that differ between two shots (the cursor blinks in
    // between).
    auto differing = [](const machine::Image& a, const machine::Image& b) {
        std::size_t lit = 0, n = 0;
        for (std::size_t i = 0; i < a.rgb.size(); ++i) {
            if (!a.rgb[i] && !b.rgb[i]) continue;
            ++lit;
            n += a.rgb[i] != b.rgb[i];
        }
        return static_cast<double>(n) / static_cast<double>(std::max<std::size_t>(lit, 1));
    };
    for (const machine::Image& image : images) {
        EXPECT_EQ(image.width, 960);
        EXPECT_EQ(image.height, 720);
    }
    EXPECT_GT(differing(images[0], images[1]), 0.5);  // the look
    EXPECT_GT(differing(images[0], images[2]), 0.1);  // fit is not sharp
    EXPECT_LT(differing(images[0], images[3]), 0.02); // round the three scalings
}

// Nobody is left to press Enter: the run goes through the shut-down, skips the final wait
// and ends with 0, from the prompt, in the middle of the run or at the final wait.
TEST(WindowRun, ClosingTheWindowOrASignalEndsTheRunThroughTheShutDown) {
    SKIP_WITHOUT_XVFB();
    enum class How { Close, Interrupt, Terminate, ServerKills };
    enum class When { Prompt, MidRun, FinalWait };
    struct Case {
        How how;
        When when;
    } cases[] = {
        {How::Close, When::Prompt},        {How::Interrupt, When::Prompt},
        {How::Close, When::MidRun},        {How::Terminate, When::MidRun},
        {How::Terminate, When::FinalWait}, {How::Close, When::FinalWait},
        {How::ServerKills, When::MidRun}, // the display is lost: as a close
    };
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    const std::string reference = headless_reference(dir, "escape@0.5s", {}, 1000000)->console;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how) * 10 + static_cast<int>(c.when));
        std::vector<std::string> args = {"--dir", dir.string(), "--scale", "1"};
        if (c.when == When::MidRun) args.insert(args.end(), {"--keys", "enter@0.3s"});
        if (c.when == When::FinalWait) args.insert(args.end(), {"--keys", "escape@0.3s"});
        WindowRun run(args);
        if (c.when == When::MidRun) {
            ASSERT_TRUE(run.wait_for_title("1 power_on")) << run.err();
        } else {
            ASSERT_TRUE(run.wait_for_output(kPrompt)) << run.err();
            if (c.when == When::FinalWait) {
                ASSERT_TRUE(wait_until(
                    [&] { return run.out().find("QUITTING") != std::string::npos; }, 10s));
            }
        }
        switch (c.how) {
        case How::Close:
            run.close_window();
            break;
        case How::Interrupt:
            run.child().signal(SIGINT);
            break;
        case How::Terminate:
            run.child().signal(SIGTERM);
            break;
        case How::ServerKills:
            ASSERT_EQ(run_command({"xdotool", "search", "--name", "^globz( - .*)?$", "windowkill"},
                                  {{{"DISPLAY", run.display()}}, {}}),
                      0);
            break;
        }
        ASSERT_EQ(run.child().wait(10s), std::optional<int>(0)) << run.err();
        EXPECT_EQ(run.out(), reference);
        EXPECT_EQ(run.err().find("globz:"), std::string::npos) << run.err();
    }
}

// The other ways a window run ends: HUP (the terminal it came from closed) and a window
// destroyed from outside end it through the shut-down as a close does; SIGQUIT and a second
// signal end it at once. Each capture is then complete under its name or absent, and no
// hidden file is left.
TEST(WindowRun, EveryOtherEndLeavesCompleteCapturesOrNone) {
    SKIP_WITHOUT_XVFB();
    enum class How { Hangup, WindowDestroyed, Quit, SecondSignal };
    struct Case {
        How how;
        std::optional<int> exit_code; // 128 + n for signal n
    } cases[] = {
        {How::Hangup, 0},
        {How::WindowDestroyed, 0},
        {How::Quit, 128 + SIGQUIT},
        {How::SecondSignal, std::nullopt}, // ended by the first or the second
    };
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        ScratchDir captures;
        const std::filesystem::path trace = captures.path() / "t.txt";
        const std::filesystem::path wav = captures.path() / "a.wav";
        WindowRun run({"--dir", dir.string(), "--scale", "1", "--keys", "enter@0.3s", "--trace",
                       trace.string(), "--wav", wav.string(), "--screenshot-at", "r1"});
        ASSERT_TRUE(run.wait_for_first_scene()) << run.err();
        switch (c.how) {
        case How::Hangup:
            run.child().signal(SIGHUP);
            break;
        case How::WindowDestroyed:
            ASSERT_EQ(run_command({"xdotool", "search", "--name", "^globz( - .*)?$", "windowclose"},
                                  {{{"DISPLAY", run.display()}}, {}}),
                      0);
            break;
        case How::Quit:
            run.child().signal(SIGQUIT);
            break;
        case How::SecondSignal:
            run.child().signal(SIGINT);
            run.child().signal(SIGTERM);
            break;
        }
        std::optional<int> code = run.child().wait(10s);
        ASSERT_TRUE(code.has_value());
        if (c.exit_code) {
            EXPECT_EQ(code, c.exit_code) << run.err();
        } else {
            EXPECT_TRUE(*code == 128 + SIGINT || *code == 128 + SIGTERM) << *code;
        }
        for (const auto& file : files_in(captures.path()))
            EXPECT_FALSE(file.filename().string().starts_with('.')) << file;
        if (c.exit_code == 0) {
            std::string text = read_file(trace);
            EXPECT_TRUE(!text.empty() && text.back() == '\n');
            std::string sound = read_file(wav);
            ASSERT_GE(sound.size(), 44u);
            EXPECT_EQ(le32(sound, 40), sound.size() - 44) << "the header says what the file holds";
            EXPECT_EQ(run.err().find("X Error"), std::string::npos) << run.err();
        }
    }
}

// A screenshot that cannot be saved is said when it happens, and the run ends with 1.
TEST(WindowRun, AScreenshotNotSavedEndsTheRunWith1) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    Xvfb x;
    Child child({globz_binary().string(), "--dir", data_dir(scratch).string(), "--screenshots",
                 "/dev/null/shots", "--screenshot-at", "r1", "--keys",
                 "enter@0.3s escape@0.6s enter@1s"},
                window_environment(x.display(), scratch.path() / "audio.raw"),
                scratch.path() / "out.txt", scratch.path() / "err.txt");
    EXPECT_EQ(child.wait(20s), std::optional<int>(1));
    std::string err = read_file(scratch.path() / "err.txt");
    std::vector<std::string> ours; // not SDL's own about its disk audio driver
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("globz:")) ours.push_back(line);
    ASSERT_EQ(ours.size(), 1u) << err;
    EXPECT_TRUE(ours[0].starts_with("globz: screenshot not saved: ")) << err;
}

TEST(WindowRun, WithoutADisplayItSaysSoInOneLineAndEndsWith2) {
    struct Case {
        const char* what;
        Environment env;
    };
    const Case cases[] = {
        {"no display at all", {{{"SDL_VIDEODRIVER", "x11"}}, {"DISPLAY", "WAYLAND_DISPLAY"}}},
        // libwayland would add a line of its own about it
        {"Wayland without XDG_RUNTIME_DIR",
         {{{"WAYLAND_DISPLAY", "wayland-0"}}, {"DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        Child child({globz_binary().string(), "--dir", scratch.path().string()}, c.env,
                    scratch.path() / "out", scratch.path() / "err");
        ASSERT_EQ(child.wait(10s), std::optional<int>(2));
        std::string err = read_file(scratch.path() / "err");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("no display"), std::string::npos) << err;
        EXPECT_NE(err.find("--headless"), std::string::npos) << err;
        EXPECT_NE(err.find("--record"), std::string::npos) << err;
        EXPECT_EQ(read_file(scratch.path() / "out"), "");
    }
}

TEST(WindowRun, WithoutAnAudioDeviceItWarnsOnceAndRunsSilent) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    Xvfb x;
    const std::string reference = headless_reference(dir, "escape@0.5s", {}, 1000000)->console;
    // No such driver; and ALSA with no such device, whose library would write lines of its own.
    const std::map<std::string, std::string> cases[] = {
        {{"SDL_AUDIODRIVER", "no-such-driver"}},
        {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "no-such-device"}},
    };
    for (const auto& audio : cases) {
        SCOPED_TRACE(audio.at("SDL_AUDIODRIVER"));
        Environment env = window_environment(x.display(), scratch.path() / "unused.raw");
        for (const auto& [name, value] : audio) env.set[name] = value;
        Child child({globz_binary().string(), "--console", "raw", "--dir", dir.string(), "--keys",
                     "escape@0.3s"},
                    env, scratch.path() / "out", scratch.path() / "err");
        ASSERT_TRUE(wait_until(
            [&] { return read_file(scratch.path() / "out").find("QUITTING") != std::string::npos; },
            10s));
        child.signal(SIGTERM);
        ASSERT_EQ(child.wait(10s), std::optional<int>(0));
        std::string err = read_file(scratch.path() / "err");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
        // The emulated card is still there: the start-up report is the headless one.
        EXPECT_EQ(read_file(scratch.path() / "out"), reference);
    }
}

TEST(WindowRun, SpacePausesAndRightMovesOnToTheWholeRunsPicture) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    WindowRun run({"--dir", dir.string(), "--scale", "1", "--scaling", "integer", "--keys",
                   "enter@0.3s", "--screenshot-at", "r30"});
    ASSERT_TRUE(run.wait_for_shots(1)) << run.err(); // playing the first scene
    run.key("space");
    // The display shown after a control key has gone after 2 s; the picture is the program's.
    std::this_thread::sleep_for(2200ms);
    run.key("F12");
    ASSERT_TRUE(run.wait_for_shots(2)) << run.err();
    std::this_thread::sleep_for(500ms);
    run.key("F12");
    ASSERT_TRUE(run.wait_for_shots(3)) << run.err();
    std::vector<std::filesystem::path> shots = by_frame(run.shots());
    EXPECT_EQ(retrace_of(shots[1]), retrace_of(shots[2])) << "virtual time holds";
    EXPECT_EQ(frame_of(shots[1]), frame_of(shots[2]));

    run.key("Right"); // 5 s on, and still paused there
    std::this_thread::sleep_for(2200ms);
    run.key("F12");
    ASSERT_TRUE(run.wait_for_shots(4)) << run.err();
    std::this_thread::sleep_for(300ms);
    run.key("F12");
    ASSERT_TRUE(run.wait_for_shots(5)) << run.err();
    shots = by_frame(run.shots());
    const std::uint64_t landed = retrace_of(shots[3]);
    EXPECT_GT(landed, retrace_of(shots[2]));
    EXPECT_EQ(retrace_of(shots[4]), landed);
    EXPECT_EQ(frame_of(shots[4]), frame_of(shots[3]));
    // 5 s of monitor frames on, give or take the wait for the next retrace.
    std::uint64_t frames = frame_of(shots[3]) - frame_of(shots[2]);
    EXPECT_GE(frames, 350u);
    EXPECT_LT(frames, 360u);

    // What it shows there is the whole run's picture at that retrace.
    ScratchDir frames_dir;
    host::Options o = test_support::headless_options(dir, "enter@0.3s");
    o.frames = frames_dir.path();
    o.frame_first = o.frame_last = landed;
    test_support::run_session(o);
    EXPECT_TRUE(
        shows_scaled(read_png(shots[3]), read_png(headless_frame(frames_dir.path(), landed))))
        << shots[3];

    // Back 5 s: a fresh machine replays to about where the pause was, and F12 saves the
    // picture there without the display that the key brought up.
    run.key("Left");
    std::this_thread::sleep_for(500ms);
    run.key("F12");
    ASSERT_TRUE(run.wait_for_shots(6)) << run.err();
    std::filesystem::path back_shot;
    for (const auto& p : run.shots())
        if (std::find(shots.begin(), shots.end(), p) == shots.end()) back_shot = p;
    ASSERT_FALSE(back_shot.empty());
    const std::uint64_t back = retrace_of(back_shot);
    EXPECT_LT(back, landed);
    EXPECT_LE(back, retrace_of(shots[1]) + 2);
    EXPECT_GE(back + 2, retrace_of(shots[1]));
    ScratchDir back_dir;
    o.frames = back_dir.path();
    o.frame_first = o.frame_last = back;
    test_support::run_session(o);
    EXPECT_TRUE(shows_scaled(read_png(back_shot), read_png(headless_frame(back_dir.path(), back))))
        << back_shot;

    run.key("space");
    run.child().signal(SIGINT);
    ASSERT_EQ(run.child().wait(10s), std::optional<int>(0)) << run.err();
}

// The window's title names the scene, and --screenshot-size native saves the program's own
// picture.
TEST(WindowRun, TheTitleNamesTheSceneAndNativeShotsAreThePicturesOwnSize) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    WindowRun run({"--dir", dir.string(), "--scale", "2", "--screenshot-size", "native", "--keys",
                   "enter@0.3s", "--screenshot-at", "r30"});
    ASSERT_TRUE(run.wait_for_shots(1)) << run.err();
    EXPECT_EQ(run_command({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                           "^globz - 1 power_on$"},
                          {{{"DISPLAY", run.display()}}, {}}),
              0);
    machine::Image shot = read_png(run.shots().front());
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 200);
    run.child().signal(SIGINT);
    ASSERT_EQ(run.child().wait(10s), std::optional<int>(0)) << run.err();
}

namespace {

struct PanelDrawn {};

// The inspector's panel at observed retrace `at` of a headless run from scene `scene`, followed
// from the scene's start as a screen follows it from a --start-at landing.
machine::Image headless_panel(const std::filesystem::path& dir, int scene, std::uint64_t at) {
    struct Watch : machine::DisplayObserver {
        std::uint64_t at;
        host::inspector::Inspector inspector;
        machine::Image panel;
        void frame_started(const machine::Machine& m, std::uint64_t frame) override {
            inspector.observe_frame(m, frame);
        }
        void retrace_observed(const machine::Machine& m, std::uint64_t n) override {
            if (n != at) return;
            host::inspector::draw_panel(inspector.view(m), panel, 1);
            throw PanelDrawn{};
        }
    } watch;
    watch.at = at;
    host::Options o = test_support::headless_options(dir);
    o.start_at = scene;
    host::Session session(o);
    session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
    session.start_gate().add_display_observer(watch);
    try {
        session.run();
    } catch (const PanelDrawn&) {}
    return watch.panel;
}

} // namespace

TEST(WindowRun, F2ShowsTheInspectorsPanelBesideThePictureAsTheHeadlessRunDrawsIt) {
    SKIP_WITHOUT_XVFB();
    ScratchDir scratch;
    std::filesystem::path dir = data_dir(scratch);
    if (dir == scratch.path()) GTEST_SKIP() << "needs the asset files";
    constexpr std::uint64_t kAt = 900; // the title flame burns
    WindowRun run({"--dir", dir.string(), "--scale", "4", "--start-at", "title_flame",
                   "--screenshot-at", "r" + std::to_string(kAt)});
    ASSERT_TRUE(run.wait_for_title("2 title_flame")) << run.err(); // landed, playing
    run.key("F2");
    ASSERT_TRUE(run.wait_for_shots(1)) << run.err();
    machine::Image shot = read_png(run.shots().front());
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 960);
    machine::Image panel = headless_panel(dir, 2, kAt);
    ASSERT_EQ(panel.width, 640);
    // Beside the picture, at (640, 240); the time strip aside (its frames since the landing).
    int differing = 0;
    for (int y = 0; y < panel.height; ++y) {
        if (y >= 356 && y < 430) continue;
        const std::uint8_t* a = &shot.rgb[(static_cast<std::size_t>(240 + y) * 1280 + 640) * 3];
        const std::uint8_t* b = &panel.rgb[static_cast<std::size_t>(y) * 640 * 3];
        differing += !std::equal(a, a + 640 * 3, b);
    }
    EXPECT_EQ(differing, 0);
    run.key("Escape");
    ASSERT_TRUE(run.wait_for_output(kPrompt)) << run.out();
    run.key("Return");
    ASSERT_EQ(run.child().wait(10s), std::optional<int>(0)) << run.err();
}

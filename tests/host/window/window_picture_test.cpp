// The window and the audio device in this process, on a private X server and SDL's disk
// audio writer: what the window puts on the display, and what reaches the audio file.
#include "tests/host/window/window_support.h"
#include "tests/runs/run_support.h"
#include "tests/support/test_files.h"

#include "host/audio/audio_output.h"
#include "host/audio/tape_resampler.h"
#include "host/player/pacer.h"
#include "host/window/window.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <sstream>

using namespace window_test;
using test_support::read_file;

// Leaks that the X, GL and SDL libraries leave at exit are theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libxcb.so\nleak:libGLX_mesa.so\nleak:libGLX.so\nleak:libGL.so\n"
           "leak:libEGL\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libdbus-1.so\n"
           "leak:libSDL2\nleak:libasound.so\nleak:libpulse\n";
}

namespace {

// Sets environment variables for a scope.
class ScopedEnv {
  public:
    // An empty value unsets the variable.
    explicit ScopedEnv(std::map<std::string, std::string> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every pixel its own colour, so that any pixel out of place shows.
machine::Image pattern(int w, int h) {
    machine::Image im;
    im.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &im.rgb[3 * (static_cast<std::size_t>(y) * w + x)];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>((x >> 8) << 4 | (y >> 8) << 6 | ((x ^ y) & 15));
        }
    return im;
}

// What these tests look at: nearest neighbour at whole steps.
constexpr host::picture::Look kInteger{host::picture::Scaling::Integer, false};

void take_events(host::Window& window) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_WINDOWEVENT) window.window_event(e.window);
}

} // namespace

// Without a graphics card (as here) the CPU scales into the window's pixels; a renderer
// (here OpenGL on the CPU, chosen by SDL_RENDER_DRIVER) must show the same.
TEST(WindowPicture, BothModesFillThe4To3AreaPixelForPixelWithNearestNeighbour) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    for (const char* driver : {"", "opengl"}) {
        SCOPED_TRACE(driver);
        ScopedEnv env(
            {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_RENDER_DRIVER", driver}});
        for (int scale : {1, 2, 3}) {
            host::Window window(host::WindowSettings{scale, false, kInteger});
            keep_gl_driver_loaded();
            EXPECT_EQ(window.drawing(), *driver ? host::Window::Drawing::Renderer
                                                : host::Window::Drawing::WindowSurface);
            take_events(window);
            EXPECT_EQ(window.picture_rect().w, 320 * scale);
            EXPECT_EQ(window.picture_rect().h, 240 * scale);
            for (auto [w, h] : {std::pair{320, 200}, std::pair{640, 400}}) {
                machine::Image source = pattern(w, h);
                EXPECT_TRUE(window.show(source));
                EXPECT_FALSE(window.show(source)); // the same picture again changes nothing
                machine::Image shot = window.capture();
                window.present();
                EXPECT_TRUE(shows_scaled(shot, source)) << w << "x" << h << " at scale " << scale;
            }
        }
    }
}

TEST(WindowPicture, AResizedWindowShowsTheLargestWholeStepCentred) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    ScopedEnv env(
        {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_RENDER_DRIVER", ""}});
    host::Window window(host::WindowSettings{1, false, kInteger});
    keep_gl_driver_loaded();
    machine::Image source = pattern(320, 200);
    window.show(source);
    window.present();
    SDL_Window* w = SDL_GetWindowFromID(window.id());
    SDL_SetWindowSize(w, 1000, 800);
    ASSERT_TRUE(wait_until(
        [&] {
            take_events(window);
            return window.picture_rect().w == 960;
        },
        5s));
    host::picture::Rect r = window.picture_rect();
    EXPECT_EQ(r.x, 20);
    EXPECT_EQ(r.y, 40);
    EXPECT_TRUE(window.needs_present());
    machine::Image shot = window.capture();
    window.present();
    EXPECT_EQ(shot.width, 960);
    EXPECT_TRUE(shows_scaled(shot, source));
}

// Gradients with a few hard edges: a picture on which nearest neighbour a row off costs a
// level, while a wrong scaling or look costs many.
machine::Image smooth_pattern(int w, int h) {
    machine::Image im;
    im.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &im.rgb[3 * (static_cast<std::size_t>(y) * w + x)];
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = (x / 40 + y / 25) % 2 ? 200 : 40;
        }
    return im;
}

// One window in every scaling, with and without the look, drawn by the CPU into the window's
// pixels and by a renderer (OpenGL on the CPU here): what the window shows, and F12 captures,
// is the picture library's drawing at the window's rectangle.
TEST(WindowPicture, EveryScalingAndTheLookShowTheLibrarysDrawingOnBothPaths) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    using host::picture::Scaling;
    struct Case {
        Scaling scaling;
        bool crt;
        host::picture::Rect rect; // in a 1000 x 800 window
    };
    const Case cases[] = {
        {Scaling::Integer, false, {20, 40, 960, 720}}, {Scaling::Integer, true, {20, 40, 960, 720}},
        {Scaling::Sharp, false, {0, 25, 1000, 750}},   {Scaling::Sharp, true, {0, 25, 1000, 750}},
        {Scaling::Fit, false, {0, 25, 1000, 750}},     {Scaling::Fit, true, {0, 25, 1000, 750}},
    };
    for (const char* driver : {"", "opengl"}) {
        ScopedEnv env(
            {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_RENDER_DRIVER", driver}});
        host::Window window(host::WindowSettings{1, false, kInteger});
        keep_gl_driver_loaded();
        SDL_SetWindowSize(SDL_GetWindowFromID(window.id()), 1000, 800);
        ASSERT_TRUE(wait_until(
            [&] {
                take_events(window);
                return window.picture_rect().w == 960;
            },
            5s));
        window.present(); // as the player does after a resize: the renderer takes the new size
        for (auto [w, h] : {std::pair{320, 200}, std::pair{640, 400}}) {
            machine::Image source = smooth_pattern(w, h);
            window.show(source);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << "renderer '" << driver << "' " << w << "x" << h << " "
                             << host::picture::scaling_name(c.scaling) << (c.crt ? " crt" : ""));
                window.set_look({c.scaling, c.crt});
                EXPECT_TRUE(window.needs_present());
                host::picture::Rect r = window.picture_rect();
                EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}),
                          (std::array{c.rect.x, c.rect.y, c.rect.w, c.rect.h}));
                machine::Image shot = window.capture();
                window.present();
                ASSERT_EQ(shot.width, r.w);
                ASSERT_EQ(shot.height, r.h);
                std::vector<std::uint32_t> drawn(static_cast<std::size_t>(r.w) * r.h);
                host::picture::PictureDrawer drawer;
                drawer.draw_picture(source, {c.scaling, c.crt}, drawn.data(),
                                    static_cast<std::size_t>(r.w), r.w, r.h);
                double difference = 0;
                std::size_t far_off = 0;
                for (std::size_t i = 0; i < drawn.size(); ++i)
                    for (int k = 0; k < 3; ++k) {
                        int want = static_cast<int>((drawn[i] >> (16 - 8 * k)) & 0xFF);
                        int d = std::abs(shot.rgb[3 * i + k] - want);
                        difference += d;
                        if (d > 8) ++far_off;
                    }
                difference /= 3.0 * static_cast<double>(drawn.size());
                if (!*driver) {
                    EXPECT_EQ(difference, 0.0); // the very same drawing
                } else {
                    // The renderer scales integer and fit itself, a row or column apart at most.
                    EXPECT_LT(difference, 1.0);
                    EXPECT_LT(far_off, drawn.size() / 100);
                }
            }
        }
    }
}

TEST(AudioOutput, ASquareWaveFromTheCardReachesTheDeviceAt48kHz) {
    test_support::ScratchDir dir;
    std::filesystem::path file = dir.path() / "audio.raw";
    {
        ScopedEnv env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}});
        std::ostringstream warnings;
        std::unique_ptr<host::AudioOutput> audio = host::AudioOutput::open(warnings);
        ASSERT_TRUE(audio) << warnings.str();
        EXPECT_EQ(audio->stats().rate, 48000);
        // 1 kHz from an 8 kHz DSP, for half a second of virtual time: the card's levels as it
        // plays them made into samples at the device's rate and queued a frame at a time,
        // paced to the wall clock, as the player does for the window.
        const machine::Nanoseconds dsp = machine::kSecond / 8000;
        host::TapeResampler tape(static_cast<unsigned>(audio->rate()));
        host::SteadyWallClock clock;
        host::Pacer pacer(clock);
        int level = 0;
        for (std::uint64_t f = 0; f <= 50; ++f) {
            const machine::Nanoseconds t = machine::Vga::frame_start(f);
            for (; level <= 4000 && level * dsp <= t; ++level)
                tape.level(level * dsp, level == 4000 ? 0x80 : (level / 4) % 2 ? 0x01 : 0xFF);
            pacer.wait_for(t);
            tape.advance_to(t);
            audio->queue(tape.output());
            tape.output().clear();
        }
        EXPECT_LT(audio->stats().max_latency_ms, 60);
        audio->close();
    }
    std::string bytes = read_file(file);
    ASSERT_EQ(bytes.size() % 2, 0u);
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), bytes.size());
    // Runs of 24 samples at +127 and -127 (times 256). The disk writer keeps poor time on a
    // loaded machine, so the queue may have been topped up with silence or trimmed here and
    // there: silence is passed over, and a few runs may be cut.
    std::size_t whole_runs = 0, odd_runs = 0, square = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i;
        while (j < s.size() && s[j] == s[i]) ++j;
        if (s[i] != 0) {
            EXPECT_TRUE(s[i] == 32512 || s[i] == -32512) << i << ": " << s[i];
            square += j - i;
            (j - i == 24 ? whole_runs : odd_runs) += 1;
        }
        i = j;
    }
    EXPECT_GT(square, 48000u / 4); // at least half of the 0.5 s
    EXPECT_GT(whole_runs, 2 * odd_runs);
}

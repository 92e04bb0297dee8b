#pragma once
// Running globz in a real window on a private X server, and looking at what it showed.
#include "machine/image.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

using namespace std::chrono_literals;

bool xvfb_installed();

// An X server of its own on a display number the server picks itself (so parallel tests
// never collide); killed with the object, or with the test process if that dies first.
class Xvfb {
  public:
    Xvfb(); // throws std::runtime_error when it does not come up within seconds
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Environment {
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
};

// A child process with its standard output and error in files; killed if still running
// when the object goes.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const Environment& env,
          const std::filesystem::path& out, const std::filesystem::path& err);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit code (128 + n for signal n), or nothing if it is still running after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void signal(int signal);
    bool running();

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end; its exit code, or -1 when it took longer than `timeout`.
int run_command(const std::vector<std::string>& argv, const Environment& env,
                std::chrono::milliseconds timeout = 10s);

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout);
machine::Image read_png(const std::filesystem::path& path);
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir);

// Whether `shot` is `source` shown in a 4:3 area by nearest-neighbour scaling: every pixel is
// the source pixel its centre falls on (within a quarter pixel of a border, either one).
::testing::AssertionResult shows_scaled(const machine::Image& shot, const machine::Image& source);

// Asks the window named `title` (or `title - ` and a scene) to close, as a window manager's
// close button does (WM_DELETE_WINDOW). False when there is no such window.
bool close_window(const std::string& display, const std::string& title);

// Mesa unloads its OpenGL driver when SDL lets go of it, and LeakSanitizer cannot then name
// the driver's own leaks: keep whatever driver has been loaded until the process ends.
void keep_gl_driver_loaded();

// globz as built, the environment for a window on `display` with SDL's disk audio writer.
std::filesystem::path globz_binary();
Environment window_environment(const std::string& display, const std::filesystem::path& audio_file);

} // namespace window_test

#include "tests/host/window/window_support.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace window_test {

namespace {

struct ExecArgs {
    std::vector<std::string> strings;
    std::vector<char*> argv;
    std::vector<std::string> env_strings;
    std::vector<char*> envp;
};

// Everything the child needs is built before fork: after it, only async-signal-safe calls.
ExecArgs exec_args(const std::vector<std::string>& argv, const Environment& env) {
    ExecArgs a;
    a.strings = argv;
    for (std::string& s : a.strings) a.argv.push_back(s.data());
    a.argv.push_back(nullptr);
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (env.set.count(name)) continue;
        bool drop = false;
        for (const std::string& u : env.unset) drop = drop || u == name;
        if (!drop) a.env_strings.push_back(entry);
    }
    for (const auto& [name, value] : env.set) a.env_strings.push_back(name + "=" + value);
    for (std::string& s : a.env_strings) a.envp.push_back(s.data());
    a.envp.push_back(nullptr);
    return a;
}

std::string find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

[[noreturn]] void exec_child(ExecArgs& a, int out_fd, int err_fd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    if (out_fd >= 0) dup2(out_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    execve(a.argv[0], a.argv.data(), a.envp.data());
    _exit(127);
}

int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

bool xvfb_installed() {
    return !find_in_path("Xvfb").empty();
}

Xvfb::Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    ExecArgs a = exec_args({find_in_path("Xvfb"), "-displayfd", "3", "-screen", "0", "1280x1024x24",
                            "-nolisten", "tcp", "-noreset"},
                           {});
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 3);
        exec_child(a, null_fd, null_fd);
    }
    close(fds[1]);
    if (null_fd >= 0) close(null_fd);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ':' + std::to_string(std::stoi(number));
}

Xvfb::~Xvfb() {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(20ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

Child::Child(const std::vector<std::string>& argv, const Environment& env,
             const std::filesystem::path& out, const std::filesystem::path& err) {
    std::vector<std::string> args = argv;
    if (args[0].find('/') == std::string::npos) args[0] = find_in_path(args[0]);
    ExecArgs a = exec_args(args, env);
    int out_fd = out.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                             : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err_fd = err.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                             : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = fork();
    if (pid_ == 0) exec_child(a, out_fd, err_fd);
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
    if (pid_ < 0) throw std::runtime_error("fork");
}

Child::~Child() {
    if (running()) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

bool Child::running() {
    if (status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = decode(status);
        return false;
    }
    return true;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    wait_until([this] { return !running(); }, timeout);
    return status_;
}

void Child::signal(int signal) {
    if (running()) kill(pid_, signal);
}

int run_command(const std::vector<std::string>& argv, const Environment& env,
                std::chrono::milliseconds timeout) {
    Child child(argv, env, {}, {});
    return child.wait(timeout).value_or(-1);
}

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

machine::Image read_png(const std::filesystem::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    machine::Image image;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw std::runtime_error("cannot read " + path.string());
    png.format = PNG_FORMAT_RGB;
    image.resize(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot decode " + path.string());
    return image;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

::testing::AssertionResult shows_scaled(const machine::Image& shot, const machine::Image& source) {
    if (shot.width * 3 != shot.height * 4)
        return ::testing::AssertionFailure()
               << "the picture is " << shot.width << "x" << shot.height << ", not 4:3";
    auto pixel = [](const machine::Image& im, int x, int y) {
        const std::uint8_t* p = &im.rgb[3 * (static_cast<std::size_t>(y) * im.width + x)];
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    };
    // Candidates along one axis: the source index the centre falls on, and near a border
    // the neighbour across it.
    auto candidates = [](int d, int dst, int src) {
        double u = (d + 0.5) * src / dst;
        int i = static_cast<int>(u);
        double frac = u - i;
        std::vector<int> c{i};
        if (frac < 0.25 && i > 0) c.push_back(i - 1);
        if (frac > 0.75 && i + 1 < src) c.push_back(i + 1);
        return c;
    };
    std::size_t bad = 0;
    std::string first;
    for (int y = 0; y < shot.height; ++y) {
        std::vector<int> rows = candidates(y, shot.height, source.height);
        for (int x = 0; x < shot.width; ++x) {
            std::vector<int> cols = candidates(x, shot.width, source.width);
            std::uint32_t got = pixel(shot, x, y);
            bool ok = false;
            for (int r : rows)
                for (int c : cols) ok = ok || pixel(source, c, r) == got;
            if (!ok && bad++ == 0) {
                char line[128];
                std::snprintf(line, sizeof line, "at (%d, %d): %06x, the source's (%d, %d) is %06x",
                              x, y, got, cols[0], rows[0], pixel(source, cols[0], rows[0]));
                first = line;
            }
        }
    }
    if (bad) return ::testing::AssertionFailure() << bad << " pixels differ, first " << first;
    return ::testing::AssertionSuccess();
}

bool close_window(const std::string& display, const std::string& title) {
    // libX11 is there for SDL; reach it at run time so that the tests need no link of their own.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return false;
    auto sym = [x11](const char* name) { return dlsym(x11, name); };
    auto open_display = reinterpret_cast<Display* (*)(const char*)>(sym("XOpenDisplay"));
    auto close_display = reinterpret_cast<int (*)(Display*)>(sym("XCloseDisplay"));
    auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(sym("XInternAtom"));
    auto query_tree =
        reinterpret_cast<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned*)>(
            sym("XQueryTree"));
    auto fetch_name = reinterpret_cast<Status (*)(Display*, Window, char**)>(sym("XFetchName"));
    auto send_event =
        reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(sym("XSendEvent"));
    auto x_free = reinterpret_cast<int (*)(void*)>(sym("XFree"));
    auto flush = reinterpret_cast<int (*)(Display*)>(sym("XFlush"));
    bool sent = false;
    if (open_display && close_display && intern_atom && query_tree && fetch_name && send_event &&
        x_free && flush) {
        if (Display* d = open_display(display.c_str())) {
            Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
            unsigned count = 0;
            if (query_tree(d, root, &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !sent; ++i) {
                    char* name = nullptr;
                    if (fetch_name(d, children[i], &name) && name) {
                        // The title goes on with the scene: "globz - 3 credits".
                        const std::string shown = name;
                        if (shown == title || shown.starts_with(title + " - ")) {
                            XEvent e{};
                            e.xclient.type = ClientMessage;
                            e.xclient.window = children[i];
                            e.xclient.message_type = intern_atom(d, "WM_PROTOCOLS", False);
                            e.xclient.format = 32;
                            e.xclient.data.l[0] =
                                static_cast<long>(intern_atom(d, "WM_DELETE_WINDOW", False));
                            e.xclient.data.l[1] = CurrentTime;
                            sent = send_event(d, children[i], False, NoEventMask, &e) != 0;
                        }
                        x_free(name);
                    }
                }
                if (children) x_free(children);
            }
            flush(d);
            close_display(d);
        }
    }
    dlclose(x11);
    return sent;
}

void keep_gl_driver_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

std::filesystem::path globz_binary() {
    return std::filesystem::path(GLOBZ_BINARY_DIR) / "globz";
}

Environment window_environment(const std::string& display,
                               const std::filesystem::path& audio_file) {
    Environment env;
    env.set["DISPLAY"] = display;
    env.set["SDL_VIDEODRIVER"] = "x11";
    env.set["SDL_AUDIODRIVER"] = "disk";
    env.set["SDL_DISKAUDIOFILE"] = audio_file.string();
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature) && __has_feature(address_sanitizer)
    // Mesa's software driver leaks into memory that LeakSanitizer can no longer name once the
    // driver is unloaded: draw without trying OpenGL at all.
    env.set["SDL_FRAMEBUFFER_ACCELERATION"] = "0";
#endif
    // Leaks inside the X, GL and SDL libraries are theirs, not ours.
    env.set["LSAN_OPTIONS"] =
        "print_suppressions=0:suppressions=" +
        (std::filesystem::path(GLOBZ_SOURCE_DIR) / "tests/host/window/lsan.supp").string();
    env.unset = {"WAYLAND_DISPLAY", "BLASTER"};
    return env;
}

} // namespace window_test

#include "host/window/window_screenshots.h"

#include "host/image/png_writer.h"

#include <ctime>
#include <string>

namespace host {

std::string screenshot_name(std::chrono::system_clock::time_point when, std::uint64_t retrace,
                            std::uint64_t frame) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char name[96];
    std::snprintf(name, sizeof name, "globz-%s-r%06llu-f%06llu.png", stamp,
                  static_cast<unsigned long long>(retrace), static_cast<unsigned long long>(frame));
    return name;
}

ScreenshotFolder::ScreenshotFolder(std::filesystem::path dir, std::ostream& console)
    : dir_(std::move(dir)), console_(console) {}

std::optional<std::filesystem::path>
ScreenshotFolder::save(const machine::Image& picture, std::uint64_t retrace, std::uint64_t frame) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    // Paused, the same moment can be taken twice within a second: the later one gets a number
    // rather than replacing the first.
    const std::string name = screenshot_name(std::chrono::system_clock::now(), retrace, frame);
    std::filesystem::path path = dir_ / name;
    for (int n = 2; std::filesystem::exists(path, ec); ++n) {
        std::size_t at = name.rfind("-r");
        std::string numbered = name.substr(0, at);
        numbered.append("-").append(std::to_string(n)).append(name, at, std::string::npos);
        path = dir_ / numbered;
    }
    try {
        write_png(path, picture);
    } catch (const std::runtime_error& e) {
        console_ << "globz: screenshot not saved: " << e.what() << "\n";
        return std::nullopt;
    }
    if (!reported_) {
        reported_ = true;
        std::filesystem::path shown = std::filesystem::absolute(dir_, ec);
        console_ << "globz: screenshots go to " << (ec ? dir_ : shown).string() << "\n";
    }
    return path;
}

} // namespace host

#include "host/window_screenshots.h"

#include "host/png_writer.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

namespace host {

namespace {

[[noreturn]] void bad(std::string_view entry, std::string_view why) {
    throw std::invalid_argument("bad screenshot moment '" + std::string(entry) +
                                "': " + std::string(why));
}

ScreenshotMoment parse_one(std::string_view entry) {
    ScreenshotMoment m;
    if (entry[0] == 'r' || entry[0] == 'R') {
        std::string_view digits = entry.substr(1);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), m.at_retrace);
        if (digits.empty() || ec != std::errc{} || p != digits.data() + digits.size() ||
            m.at_retrace == 0)
            bad(entry, "a retrace is r followed by a number from 1");
        return m;
    }
    std::string_view number = entry;
    double scale = 0;
    if (number.ends_with("ms")) {
        scale = 1e6;
        number.remove_suffix(2);
    } else if (number.ends_with("s")) {
        scale = 1e9;
        number.remove_suffix(1);
    } else {
        bad(entry, "expected r and a retrace number, or a time ending in s or ms");
    }
    double value = 0;
    auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || ec != std::errc{} || p != number.data() + number.size() ||
        !std::isfinite(value) || value < 0 || value > 1e6)
        bad(entry, "the time is not a number of seconds");
    m.time = static_cast<machine::Nanoseconds>(std::llround(value * scale));
    return m;
}

} // namespace

std::vector<ScreenshotMoment> parse_screenshot_moments(std::string_view text) {
    std::vector<ScreenshotMoment> moments;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == ',') {
            ++i;
            continue;
        }
        std::size_t end = text.find_first_of(" ,", i);
        if (end == std::string_view::npos) end = text.size();
        moments.push_back(parse_one(text.substr(i, end - i)));
        i = end;
    }
    return moments;
}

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

bool ScreenshotFolder::save(const machine::Image& picture, std::uint64_t retrace,
                            std::uint64_t frame) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    try {
        write_png(dir_ / screenshot_name(std::chrono::system_clock::now(), retrace, frame),
                  picture);
    } catch (const std::runtime_error& e) {
        console_ << "globz: screenshot not saved: " << e.what() << "\n";
        return false;
    }
    if (!reported_) {
        reported_ = true;
        std::filesystem::path shown = std::filesystem::absolute(dir_, ec);
        console_ << "globz: screenshots go to " << (ec ? dir_ : shown).string() << "\n";
    }
    return true;
}

} // namespace host

#include "host/record/progress.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace host {

std::string duration_text(double seconds) {
    auto s = static_cast<long long>(std::max(0.0, std::round(seconds)));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

ProgressBar::ProgressBar(std::string label, std::uint64_t total, std::FILE* terminal)
    : label_(std::move(label)), total_(total),
      out_(terminal && isatty(fileno(terminal)) ? terminal : nullptr) {}

double ProgressBar::elapsed_seconds() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
}

std::string ProgressBar::line(const std::string& label, std::uint64_t done, std::uint64_t total,
                              double elapsed) {
    constexpr int kWidth = 30;
    double share =
        total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 1.0;
    int filled = static_cast<int>(share * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    // Too early a guess says nothing.
    std::string left = "?";
    if (done > 0 && (elapsed >= 1.0 || share >= 0.05))
        left = duration_text(elapsed * (1.0 - share) / share);
    char text[160];
    std::snprintf(text, sizeof text, "%s [%s] %3d%%  %s elapsed  %s left", label.c_str(),
                  bar.c_str(), static_cast<int>(share * 100), duration_text(elapsed).c_str(),
                  left.c_str());
    return text;
}

void ProgressBar::update(std::uint64_t done) {
    if (!out_) return;
    auto now = Clock::now();
    if (visible_ && now - drawn_ < std::chrono::milliseconds(100)) return;
    drawn_ = now;
    visible_ = true;
    std::fprintf(out_, "\r%s\033[K", line(label_, done, total_, elapsed_seconds()).c_str());
    std::fflush(out_);
}

void ProgressBar::status(const std::string& text) {
    if (!out_) return;
    std::fprintf(out_, "\r%s\033[K", text.c_str());
    std::fflush(out_);
    visible_ = true;
}

void ProgressBar::finish() {
    if (!out_ || !visible_) return;
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
    visible_ = false;
}

} // namespace host

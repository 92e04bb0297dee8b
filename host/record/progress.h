#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// A one-line progress bar on a terminal: share done, time elapsed, time left.
class ProgressBar {
  public:
    using Clock = std::chrono::steady_clock;

    // Draws on `terminal` only when it is one (stderr by default); otherwise stays quiet.
    explicit ProgressBar(std::string label, std::uint64_t total, std::FILE* terminal = stderr);
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Starts counting toward `total` from now.
    void restart(std::uint64_t total) {
        total_ = total;
        started_ = Clock::now();
    }
    // Redraws at most ten times a second.
    void update(std::uint64_t done);
    // A line of text in the bar's place until the next update.
    void status(const std::string& text);
    // Clears the line.
    void finish();
    double elapsed_seconds() const;

    // "label [#####.....]  50%  0:10 elapsed  0:10 left"; "left" is "?" for the first second
    // (unless 5% are done by then).
    static std::string line(const std::string& label, std::uint64_t done, std::uint64_t total,
                            double elapsed_seconds);

  private:
    std::string label_;
    std::uint64_t total_;
    std::FILE* out_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point drawn_{};
    bool visible_ = false;
};

// A length of wall time in whole seconds: m:ss, or h:mm:ss from an hour on.
std::string duration_text(double seconds);

} // namespace host

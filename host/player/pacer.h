#pragma once
#include "machine/clock.h"

#include <chrono>

namespace host {

class WallClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~WallClock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep_until(TimePoint t) = 0;
};

class SteadyWallClock : public WallClock {
  public:
    TimePoint now() override;
    void sleep_until(TimePoint t) override;
};

// Keeps virtual time in step with the wall clock by sleeping, never by spinning.
class Pacer {
  public:
    // Behind by more than this, the lag is written off: virtual time slows down for it
    // rather than racing (and skipping pictures) to catch up.
    static constexpr machine::Nanoseconds kMaxLag = 40 * machine::kMillisecond;

    explicit Pacer(WallClock& clock) : clock_(clock) {}

    // Returns once the wall clock has reached virtual time t (the first call sets the origin).
    void wait_for(machine::Nanoseconds virtual_time);
    // The next call sets the origin again (after a pause or a seek).
    void restart() { started_ = false; }
    // Virtual time runs at `rate` times the wall clock's speed from here on (slow motion < 1).
    void set_rate(double rate) {
        rate_ = rate;
        restart();
    }
    double rate() const { return rate_; }
    // Virtual time given up to falling behind.
    machine::Nanoseconds written_off() const { return written_off_; }

  private:
    WallClock& clock_;
    bool started_ = false;
    WallClock::TimePoint origin_wall_{};
    machine::Nanoseconds origin_virtual_ = 0;
    machine::Nanoseconds written_off_ = 0;
    double rate_ = 1;
};

// Which of the monitor's 70 Hz frames reach the host's display: one per display refresh,
// the most recent. On a display that refreshes at 70 Hz or faster (or at a variable rate),
// every frame.
class PresentSchedule {
  public:
    static constexpr double kEveryFrameHz = 69.5;

    explicit PresentSchedule(double refresh_hz) { set_refresh(refresh_hz); }
    void set_refresh(double refresh_hz);
    bool due(WallClock::TimePoint now) const { return every_frame_ || now >= next_; }
    void presented(WallClock::TimePoint now);

  private:
    bool every_frame_ = true;
    std::chrono::nanoseconds period_{0};
    WallClock::TimePoint next_{};
};

} // namespace host

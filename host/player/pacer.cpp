#include "host/player/pacer.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace host {

WallClock::TimePoint SteadyWallClock::now() {
    return std::chrono::steady_clock::now();
}

void SteadyWallClock::sleep_until(TimePoint t) {
    std::this_thread::sleep_until(t);
}

void Pacer::wait_for(machine::Nanoseconds virtual_time) {
    WallClock::TimePoint now = clock_.now();
    if (!started_) {
        started_ = true;
        origin_wall_ = now;
        origin_virtual_ = virtual_time;
        return;
    }
    auto wall_ns =
        static_cast<std::int64_t>(static_cast<double>(virtual_time - origin_virtual_) / rate_);
    WallClock::TimePoint target = origin_wall_ + std::chrono::nanoseconds(wall_ns);
    auto behind = std::chrono::duration_cast<std::chrono::nanoseconds>(now - target).count();
    if (behind > kMaxLag) {
        written_off_ += behind;
        origin_wall_ = now;
        origin_virtual_ = virtual_time;
        return;
    }
    if (behind < 0) clock_.sleep_until(target);
}

void PresentSchedule::set_refresh(double refresh_hz) {
    // An unknown rate (0) is most likely the common 60 Hz.
    if (refresh_hz <= 0) refresh_hz = 60;
    every_frame_ = refresh_hz >= kEveryFrameHz;
    period_ = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / refresh_hz));
}

void PresentSchedule::presented(WallClock::TimePoint now) {
    next_ += period_;
    // After a stall, count refreshes from now instead of presenting every frame until the
    // schedule has caught up.
    if (next_ <= now) next_ = now + period_;
}

} // namespace host

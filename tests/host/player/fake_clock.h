#pragma once
#include "host/player/pacer.h"

namespace test_support {

// A wall clock that only moves when slept on, or when the test says the host was busy.
class FakeClock : public host::WallClock {
  public:
    TimePoint now() override { return now_; }
    void sleep_until(TimePoint t) override {
        ++sleeps;
        if (t > now_) now_ = t;
    }
    void busy(std::chrono::nanoseconds d) { now_ += d; }
    int sleeps = 0;

  private:
    TimePoint now_{std::chrono::seconds(1000)};
};

} // namespace test_support

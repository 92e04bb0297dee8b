#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace machine {

using Nanoseconds = std::int64_t;
constexpr Nanoseconds kNever = std::numeric_limits<Nanoseconds>::max();
constexpr Nanoseconds kMicrosecond = 1000;
constexpr Nanoseconds kMillisecond = 1000 * kMicrosecond;
constexpr Nanoseconds kSecond = 1000 * kMillisecond;

// One-shot device events in virtual time. Few are pending at once, so a sorted vector
// beats a heap; ties run in the order they were scheduled.
class Scheduler {
  public:
    using Action = std::function<void()>;
    using EventId = std::uint64_t;

    EventId at(Nanoseconds when, Action action);
    void cancel(EventId id);
    // Asked at every clock advance, so kept at hand rather than looked up.
    Nanoseconds next_time() const { return next_; }
    // Removes and runs the earliest event; the caller checks next_time() first.
    void run_next();
    bool empty() const { return events_.empty(); }

  private:
    struct Event {
        Nanoseconds when;
        EventId id;
        Action action;
    };
    void note_next() { next_ = events_.empty() ? kNever : events_.back().when; }

    std::vector<Event> events_; // latest first, so the next event pops off the back
    EventId next_id_ = 1;
    Nanoseconds next_ = kNever;
};

} // namespace machine

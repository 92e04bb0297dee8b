#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace machine {

using Nanoseconds = std::int64_t;
constexpr Nanoseconds kNever = std::numeric_limits<Nanoseconds>::max();
constexpr Nanoseconds kMicrosecond = 1000;
constexpr Nanoseconds kMillisecond = 1000 * kMicrosecond;
constexpr Nanoseconds kSecond = 1000 * kMillisecond;

// What an event does: a small callable (a lambda taking `this` and a few values) held in
// place and copied as bytes. Scheduling, moving and running one needs no clean-up, so no call
// on the way needs an exception's landing pad: in the browser build, whose exceptions are
// emulated through JavaScript, those calls stay plain calls.
inline constexpr std::size_t kEventActionRoom = 32;
template <typename F>
concept SmallEventCallable = std::invocable<F&> && std::is_trivially_copyable_v<F> &&
                             (sizeof(F) <= kEventActionRoom) &&
                             (alignof(F) <= alignof(std::max_align_t));

class EventAction {
  public:
    template <SmallEventCallable F> EventAction(F f) : run_(&run<F>) {
        std::memcpy(room_, &f, sizeof(F));
    }
    void operator()() { run_(room_); }

  private:
    template <typename F> static void run(unsigned char* room) {
        (*std::launder(reinterpret_cast<F*>(room)))();
    }

    alignas(std::max_align_t) unsigned char room_[kEventActionRoom];
    void (*run_)(unsigned char*);
};

// One-shot device events in virtual time. Few are pending at once, so a sorted vector
// beats a heap; ties run in the order they were scheduled.
class Scheduler {
  public:
    using Action = EventAction;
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

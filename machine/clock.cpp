#include "machine/clock.h"

#include <algorithm>

namespace machine {

Scheduler::EventId Scheduler::at(Nanoseconds when, Action action) {
    EventId id = next_id_++;
    // Keep descending order by (when, id): find the first element that should run after us.
    auto pos = std::find_if(events_.begin(), events_.end(), [&](const Event& e) {
        return e.when < when || (e.when == when && e.id < id);
    });
    events_.insert(pos, Event{when, id, action});
    note_next();
    return id;
}

void Scheduler::cancel(EventId id) {
    std::erase_if(events_, [id](const Event& e) { return e.id == id; });
    note_next();
}

void Scheduler::run_next() {
    Action action = events_.back().action;
    events_.pop_back();
    note_next();
    action();
}

} // namespace machine

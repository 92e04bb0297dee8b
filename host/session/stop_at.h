#pragma once
#include "host/session/moment.h"
#include "machine/machine.h"
#include "machine/observers.h"

namespace host {

// Thrown out of a run that reached the moment of --stop-at; Session::run ends the run there as
// at the program's own end.
struct StoppedAt {};

// Ends the run at the first observed retrace at or after a moment of the whole run (a retrace
// number or a virtual time), before anything else sees that retrace; a time also counts at the
// monitor's frames, for a program that waits on something other than the retrace. Observes
// the machine itself, so that the numbers are the whole run's whatever --start-at says.
class StopAt : public machine::DisplayObserver {
  public:
    explicit StopAt(Moment moment) : moment_(moment) {}

    void retrace_observed(const machine::Machine& m, std::uint64_t n) override {
        if (moment_.is_retrace() ? n >= moment_.at_retrace : reached(m)) throw StoppedAt{};
    }
    void frame_started(const machine::Machine& m, std::uint64_t) override {
        if (!moment_.is_retrace() && reached(m)) throw StoppedAt{};
    }

  private:
    bool reached(const machine::Machine& m) const { return m.now() >= moment_.time; }
    Moment moment_;
};

} // namespace host

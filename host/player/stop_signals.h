#pragma once
#include "host/player/stop_request.h"
#include "host/session/interrupt.h"

namespace host {

// SIGINT and SIGTERM for a scope, for a run a person watches: the same catcher as a headless
// run's and a recording's (the first one is noted, blocked calls return so that they can look,
// a second one acts as the system's default would), but here it asks the player to end the
// run through the shut-down, as a closed window does.
class StopSignals : public StopRequest {
  public:
    bool raised() const { return InterruptSignals::raised(); }
    bool requested() const override { return raised(); }

  private:
    InterruptSignals signals_;
};

} // namespace host

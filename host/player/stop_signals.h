#pragma once
#include "host/player/stop_request.h"

#include <csignal>

namespace host {

// SIGINT and SIGTERM for a scope: the first one is noted (the run then ends through the
// shut-down), a second one acts as the system's default would. A blocked system call is not
// restarted, so that nothing waits on in it once a person has pressed Ctrl+C.
class StopSignals : public StopRequest {
  public:
    StopSignals();
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool raised() const;
    bool requested() const override { return raised(); }
    // The signal noted, 0 for none.
    int signal() const;
    // Whether one has been noted, for callers that need a plain function.
    static bool noted();

  private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

} // namespace host

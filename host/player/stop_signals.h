#pragma once
#include <csignal>

namespace host {

// SIGINT and SIGTERM for a scope: the first one is noted (the run then ends through the
// shut-down), a second one acts as the system's default would.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool raised() const;

  private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

} // namespace host

#pragma once

namespace host {

// Asks the run to end as a closed window does (SIGINT, SIGTERM); main or a front end
// supplies it, so that the player itself knows nothing of signals.
class StopRequest {
  public:
    virtual ~StopRequest() = default;
    virtual bool requested() const = 0;
};

} // namespace host

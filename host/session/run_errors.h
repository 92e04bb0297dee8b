#pragma once
// The kinds of failure a run can end with, one exit code each (see main.cpp and the README).
#include <stdexcept>
#include <string>

namespace host {

// What was asked cannot be done, found only once the run was set up (no terminal to play in,
// a scene the run never reaches): a bad command line, exit code 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A capture could not be written completely; it was removed. The run itself went to its end.
// Any other std::runtime_error is a failure of the host as well: exit code 1.
class CaptureFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure of the host already said in its own line when it happened (a screenshot not
// saved): exit code 1, with nothing more to say.
struct FailureSaid {};

} // namespace host

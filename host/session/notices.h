#pragma once
#include <functional>
#include <ostream>
#include <streambuf>

namespace host {

// The host's own messages, on standard error, each on a line of its own: `before_line` runs
// before each line begins (Session ends a console line left open on the terminal).
class Notices : private std::streambuf, public std::ostream {
  public:
    explicit Notices(std::function<void()> before_line);

  private:
    int overflow(int c) override;

    std::function<void()> before_line_;
    bool line_start_ = true;
};

} // namespace host

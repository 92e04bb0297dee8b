#pragma once
#include "host/session/keys.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Turns the bytes a terminal sends into keys. A terminal reports presses only, so each is
// a tap. A lone escape byte is Escape once no sequence follows it within kEscapeWait.
class TerminalKeyDecoder {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kEscapeWait{40};

    std::vector<KeyCode> feed(std::string_view bytes, Clock::time_point now);
    // Keys whose wait has run out (a pending lone escape).
    std::vector<KeyCode> poll(Clock::time_point now);

  private:
    void decode(std::vector<KeyCode>& out, bool final);

    std::string pending_;
    Clock::time_point last_input_{};
};

} // namespace host

#include "host/session/timedemo.h"

#include "host/session/session.h"

#include <chrono>
#include <cstdio>

namespace host {

std::string timedemo_line(const TimedemoResult& r) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "timedemo: %llu retraces, %.3f virtual s, %.3f wall s, %.1f times real time",
                  static_cast<unsigned long long>(r.retraces), r.virtual_seconds, r.wall_seconds,
                  r.speed());
    return text;
}

int run_timedemo(const Options& options, TimedemoResult& result) {
    Session session(options);
    session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
    using Clock = std::chrono::steady_clock;
    auto begun = Clock::now();
    session.start_gate().set_on_reached([&] { begun = Clock::now(); });
    int code = session.run();
    auto ended = Clock::now();
    const StartGate& gate = session.start_gate();
    result.retraces = session.machine().retraces_observed() - gate.retraces_before();
    result.virtual_seconds =
        static_cast<double>(session.machine().now() - gate.reached_at()) / machine::kSecond;
    result.wall_seconds = std::chrono::duration<double>(ended - begun).count();
    return code;
}

} // namespace host

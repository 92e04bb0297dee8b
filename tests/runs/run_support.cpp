#include "tests/runs/run_support.h"

#include "host/image/png_writer.h"

namespace test_support {

host::Options headless_options(const std::filesystem::path& dir, std::string_view keys) {
    host::Options o;
    o.dir = dir;
    o.keys = host::parse_key_script(keys);
    return o;
}

RunResult run_session(const host::Options& options,
                      const std::function<void(host::Session&, RunResult&)>& setup) {
    RunResult result;
    host::Session session(options, host::write_png);
    session.machine().set_console_sink([&](std::span<const std::uint8_t> bytes) {
        result.console.append(bytes.begin(), bytes.end());
    });
    if (setup) setup(session, result);
    result.exit_code = session.run();
    result.retraces = session.machine().retraces_observed();
    return result;
}

} // namespace test_support

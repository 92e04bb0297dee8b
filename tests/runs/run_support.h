#pragma once
// Whole runs of the program in this process, headless, with the console captured.
#include "host/session/key_script.h"
#include "host/session/options.h"
#include "host/session/session.h"
#include "tests/support/test_files.h"

#include <filesystem>
#include <functional>
#include <string>

namespace test_support {

struct RunResult {
    int exit_code = -1;
    std::string console; // the program's exact bytes
    std::uint64_t retraces = 0;
};

host::Options headless_options(const std::filesystem::path& dir, std::string_view keys = {});
// `setup` may attach observers or change the machine before the program starts.
RunResult run_session(const host::Options& options,
                      const std::function<void(host::Session&, RunResult&)>& setup = {});

} // namespace test_support

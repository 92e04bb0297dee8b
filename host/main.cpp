#include "host/cli/command_line.h"
#include "host/image/png_writer.h"
#include "host/record/record.h"
#include "host/session/asset_check.h"
#include "host/session/interrupt.h"
#include "host/session/printable.h"
#include "host/session/run_errors.h"
#include "host/session/scene_catalogue.h"
#include "host/session/session.h"
#include "host/session/timedemo.h"
#include "host/terminal/terminal_screen.h"
#include "host/window/window_run.h"

#include <exception>
#include <iostream>

namespace {

// Exit codes besides the program's own (0 and its run-time error numbers); see the README.
constexpr int kHostFailure = 1;
constexpr int kBadCommandLine = 2;
constexpr int kInternalError = 70;
constexpr int kInterrupted = 130; // 128 + SIGINT, as a shell reports it; also SIGTERM, SIGHUP
                                  // and a closed standard output

// A window where there is a display, else the terminal globz was started from.
int play_on_screen(const host::CommandLine& asked) {
    try {
        return host::run_in_window(asked.run, asked.player, asked.window);
    } catch (const host::NoDisplay& e) {
        if (host::terminal_available())
            return host::run_in_terminal(asked.run, asked.player, asked.terminal);
        throw host::UsageError(std::string("no display found (") + e.what() +
                               "); use --headless to run without a window, or --record "
                               "FILE.mp4 to record a video");
    }
}

// Nobody watches: SIGINT and SIGTERM end the run at the next frame, its captures holding
// what ran.
int run_headless(const host::Options& options, bool timedemo) {
    host::InterruptSignals signals;
    if (timedemo) {
        host::TimedemoResult result;
        int code = host::run_timedemo(options, result);
        std::cout << host::timedemo_line(result) << std::endl;
        return code;
    }
    host::Session session(options, host::write_png);
    return session.run();
}

int run(const host::CommandLine& asked) {
    // Video export and timedemo run headless whatever else is asked.
    if (asked.record.file) return host::run_record(asked.run, asked.record);
    if (asked.timedemo || asked.headless) return run_headless(asked.run, asked.timedemo);
    if (asked.in_terminal) {
        if (!host::terminal_available())
            throw host::UsageError("--terminal needs a terminal on standard input and output");
        return host::run_in_terminal(asked.run, asked.player, asked.terminal);
    }
    return play_on_screen(asked);
}

} // namespace

int main(int argc, char** argv) {
    auto parsed = host::parse_command_line(argc, argv);
    if (!parsed.options) return parsed.exit_code;
    const host::CommandLine& asked = *parsed.options;
    const host::Options& options = asked.run;
    try {
        if (parsed.list_scenes) {
            std::cout << host::scene_catalogue(options).table();
            return 0;
        }
        int code = run(asked);
        // The program's own report may be on the screen or nowhere: the failure is also said
        // here, in every mode.
        if (code != 0) std::cerr << "globz: " << host::program_failure(code, options.dir) << "\n";
        return code;
    } catch (const host::Interrupted& e) {
        std::cerr << "globz: " << host::InterruptSignals::last_reason()
                  << (e.captures.empty() ? "" : "; " + e.captures) << "\n";
        return kInterrupted;
    } catch (const host::FailureSaid&) {
        return kHostFailure;
    } catch (const host::UsageError& e) {
        std::cerr << "globz: " << host::printable(e.what(), 1000) << " (see --help)\n";
        return kBadCommandLine;
    } catch (const std::runtime_error& e) {
        std::cerr << "globz: " << host::printable(e.what(), 1000) << "\n";
        return kHostFailure;
    } catch (const std::exception& e) {
        std::cerr << "globz: internal error: " << e.what() << "\n";
        return kInternalError;
    } catch (...) {
        std::cerr << "globz: internal error\n";
        return kInternalError;
    }
}

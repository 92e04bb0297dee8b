#include "host/cli/command_line.h"
#include "host/record/record.h"
#include "host/session/session.h"
#include "host/session/timedemo.h"
#include "host/terminal/terminal_screen.h"
#include "host/window/window.h"
#include "host/window/window_run.h"

#include <exception>
#include <iostream>

namespace {

// A window where there is a display, else the terminal globz was started from.
int play_on_screen(const host::Options& options) {
    try {
        return host::run_in_window(options);
    } catch (const host::NoDisplay& e) {
        if (host::terminal_available()) return host::run_in_terminal(options);
        std::cerr << "globz: no display found (" << e.what()
                  << "); use --headless to run without a window, or --record FILE.mp4 to record a "
                     "video\n";
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    auto parsed = host::parse_command_line(argc, argv);
    if (!parsed.options) return parsed.exit_code;
    const host::Options& options = *parsed.options;
    // Video export and timedemo run headless whatever else is asked.
    if (options.record || options.timedemo) {
        try {
            if (options.record) return host::run_record(options);
            host::TimedemoResult result;
            int code = host::run_timedemo(options, result);
            std::cout << host::timedemo_line(result) << std::endl;
            return code;
        } catch (const std::runtime_error& e) {
            std::cerr << "globz: " << e.what() << "\n";
            return 1;
        }
    }
    try {
        if (options.terminal) return host::run_in_terminal(options);
        if (!options.headless) return play_on_screen(options);
        host::Session session(options);
        return session.run();
    } catch (const std::runtime_error& e) {
        std::cerr << "globz: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "globz: internal error: " << e.what() << "\n";
        return 70;
    }
}

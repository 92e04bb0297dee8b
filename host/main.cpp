#include "host/options.h"
#include "host/record.h"
#include "host/session.h"
#include "host/terminal_player.h"
#include "host/timedemo.h"
#include "host/window_run.h"

#include <exception>
#include <iostream>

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
        if (!options.headless) return host::run_in_window(options);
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

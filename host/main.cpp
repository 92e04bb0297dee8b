#include "host/options.h"
#include "host/session.h"
#include "host/terminal_player.h"
#include "host/window_run.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    auto parsed = host::parse_command_line(argc, argv);
    if (!parsed.options) return parsed.exit_code;
    const host::Options& options = *parsed.options;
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

#pragma once

namespace host {

// How the terminal shows a run, as the command line gives it.
struct TerminalOptions {
    bool inspector = false; // the text of the machine's workings open from the start
};

} // namespace host

#pragma once
#include <string_view>

namespace host {

// Puts the terminal on standard input into raw mode, switches to the alternate screen and
// hides the cursor; everything is put back when the object goes, at exit, and on a fatal
// signal (the signal is then raised again so the process still ends as it would have). Ctrl+Z
// puts it back before the process stops, and fg takes it again.
class RawTerminal {
  public:
    RawTerminal();
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    // Bytes typed since the last call; never blocks.
    std::string_view read_available();
    void write(std::string_view bytes);
    // Columns and rows now; true when they changed since the last call.
    bool size(int& columns, int& rows);

    // Once after the process was stopped (Ctrl+Z) and continued: the terminal is raw again,
    // and what is on it must be drawn anew.
    bool continued();

    static void restore(); // safe to call from a signal handler

  private:
    char buffer_[256];
    int columns_ = 0;
    int rows_ = 0;
};

} // namespace host

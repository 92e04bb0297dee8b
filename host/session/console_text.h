#pragma once
#include "host/session/options.h"
#include "machine/machine.h"

#include <cstdint>
#include <span>
#include <string>

namespace host {

// The program's console bytes as a host shows them: code page 437 as UTF-8, lines ending in
// LF alone, and a line break where a mode set cleared the screen in the middle of a line
// (the shut-down report then starts on a line of its own, as it does on the PC's screen).
class ConsoleText {
  public:
    explicit ConsoleText(const machine::Machine& machine) : machine_(machine) {}
    std::string convert(std::span<const std::uint8_t> bytes);
    // Someone else ended the line on the screen (a host notice): a mode set needs no break.
    void line_ended() { line_start_ = true; }

  private:
    const machine::Machine& machine_;
    std::uint64_t mode_sets_ = 0;
    bool line_start_ = true;
};

// The console mirror as --console asks for it: the program's exact bytes, or as above.
class ConsoleMirrorText {
  public:
    ConsoleMirrorText(const machine::Machine& machine, ConsoleMirror mirror)
        : text_(machine), raw_(mirror == ConsoleMirror::Raw) {}
    std::string convert(std::span<const std::uint8_t> bytes) {
        return raw_ ? std::string(bytes.begin(), bytes.end()) : text_.convert(bytes);
    }
    void line_ended() { text_.line_ended(); }

  private:
    ConsoleText text_;
    bool raw_;
};

} // namespace host

#include "host/session/console_text.h"

#include "host/session/cp437.h"

namespace host {

std::string ConsoleText::convert(std::span<const std::uint8_t> bytes) {
    std::string out;
    if (machine_.bios().mode_sets() != mode_sets_) {
        mode_sets_ = machine_.bios().mode_sets();
        if (!line_start_) out += '\n';
        line_start_ = true;
    }
    for (std::uint8_t b : bytes) {
        if (b == '\r') continue;
        if (b == '\n') {
            out += '\n';
            line_start_ = true;
        } else {
            out += cp437_to_utf8(b);
            line_start_ = false;
        }
    }
    return out;
}

} // namespace host

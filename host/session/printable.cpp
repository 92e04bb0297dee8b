#include "host/session/printable.h"

#include <cstdio>

namespace host {

std::string printable(std::string_view text, std::size_t max_bytes) {
    std::string out;
    bool cut = text.size() > max_bytes;
    if (cut) text = text.substr(0, max_bytes);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return cut ? out + "..." : out;
}

} // namespace host

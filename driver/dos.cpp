#include "driver/dos.h"

#include "machine/pc.h"

void write_text(std::string_view text) {
    int21_write_console({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void write_line(std::string_view text) {
    write_text(text);
    write_text("\r\n");
}

std::string environment_value(std::string_view name) {
    FarPtr p = program_environment();
    while (peek(p) != 0) {
        std::string entry;
        for (; peek(p) != 0; p = p + 1) entry.push_back(static_cast<char>(peek(p)));
        p = p + 1;
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=')
            return entry.substr(name.size() + 1, 255);
    }
    return {};
}

FarPtr get_interrupt_vector(std::uint8_t n) {
    return int21_get_vector(n);
}
void set_interrupt_vector(std::uint8_t n, FarPtr handler) {
    int21_set_vector(n, handler);
}

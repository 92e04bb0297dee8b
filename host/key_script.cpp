#include "host/key_script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace host {

namespace {

struct NamedKey {
    std::string_view name;
    KeyCode code;
};

constexpr std::array kKeys = {
    NamedKey{"escape", {false, 0x01}},  NamedKey{"esc", {false, 0x01}},
    NamedKey{"1", {false, 0x02}},       NamedKey{"2", {false, 0x03}},
    NamedKey{"3", {false, 0x04}},       NamedKey{"4", {false, 0x05}},
    NamedKey{"5", {false, 0x06}},       NamedKey{"6", {false, 0x07}},
    NamedKey{"7", {false, 0x08}},       NamedKey{"8", {false, 0x09}},
    NamedKey{"9", {false, 0x0A}},       NamedKey{"0", {false, 0x0B}},
    NamedKey{"minus", {false, 0x0C}},   NamedKey{"equals", {false, 0x0D}},
    NamedKey{"backspace", {false, 0x0E}}, NamedKey{"tab", {false, 0x0F}},
    NamedKey{"q", {false, 0x10}},       NamedKey{"w", {false, 0x11}},
    NamedKey{"e", {false, 0x12}},       NamedKey{"r", {false, 0x13}},
    NamedKey{"t", {false, 0x14}},       NamedKey{"y", {false, 0x15}},
    NamedKey{"u", {false, 0x16}},       NamedKey{"i", {false, 0x17}},
    NamedKey{"o", {false, 0x18}},       NamedKey{"p", {false, 0x19}},
    NamedKey{"leftbracket", {false, 0x1A}}, NamedKey{"rightbracket", {false, 0x1B}},
    NamedKey{"enter", {false, 0x1C}},   NamedKey{"kpenter", {true, 0x1C}},
    NamedKey{"kp-enter", {true, 0x1C}}, NamedKey{"ctrl", {false, 0x1D}},
    NamedKey{"a", {false, 0x1E}},       NamedKey{"s", {false, 0x1F}},
    NamedKey{"d", {false, 0x20}},       NamedKey{"f", {false, 0x21}},
    NamedKey{"g", {false, 0x22}},       NamedKey{"h", {false, 0x23}},
    NamedKey{"j", {false, 0x24}},       NamedKey{"k", {false, 0x25}},
    NamedKey{"l", {false, 0x26}},       NamedKey{"semicolon", {false, 0x27}},
    NamedKey{"apostrophe", {false, 0x28}}, NamedKey{"grave", {false, 0x29}},
    NamedKey{"shift", {false, 0x2A}},   NamedKey{"backslash", {false, 0x2B}},
    NamedKey{"z", {false, 0x2C}},       NamedKey{"x", {false, 0x2D}},
    NamedKey{"c", {false, 0x2E}},       NamedKey{"v", {false, 0x2F}},
    NamedKey{"b", {false, 0x30}},       NamedKey{"n", {false, 0x31}},
    NamedKey{"m", {false, 0x32}},       NamedKey{"comma", {false, 0x33}},
    NamedKey{"period", {false, 0x34}},  NamedKey{"slash", {false, 0x35}},
    NamedKey{"rshift", {false, 0x36}},  NamedKey{"alt", {false, 0x38}},
    NamedKey{"space", {false, 0x39}},   NamedKey{"capslock", {false, 0x3A}},
    NamedKey{"f1", {false, 0x3B}},      NamedKey{"f2", {false, 0x3C}},
    NamedKey{"f3", {false, 0x3D}},      NamedKey{"f4", {false, 0x3E}},
    NamedKey{"f5", {false, 0x3F}},      NamedKey{"f6", {false, 0x40}},
    NamedKey{"f7", {false, 0x41}},      NamedKey{"f8", {false, 0x42}},
    NamedKey{"f9", {false, 0x43}},      NamedKey{"f10", {false, 0x44}},
    NamedKey{"f11", {false, 0x57}},     NamedKey{"f12", {false, 0x58}},
    NamedKey{"home", {true, 0x47}},     NamedKey{"up", {true, 0x48}},
    NamedKey{"pageup", {true, 0x49}},   NamedKey{"left", {true, 0x4B}},
    NamedKey{"right", {true, 0x4D}},    NamedKey{"end", {true, 0x4F}},
    NamedKey{"down", {true, 0x50}},     NamedKey{"pagedown", {true, 0x51}},
    NamedKey{"insert", {true, 0x52}},   NamedKey{"delete", {true, 0x53}},
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

[[noreturn]] void bad(std::string_view entry, std::string_view why) {
    throw std::invalid_argument("bad key event '" + std::string(entry) + "': " + std::string(why));
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

std::vector<std::uint8_t> KeyCode::press() const {
    if (extended) return {0xE0, make};
    return {make};
}

std::vector<std::uint8_t> KeyCode::release() const {
    auto brk = static_cast<std::uint8_t>(make | 0x80);
    if (extended) return {0xE0, brk};
    return {brk};
}

std::optional<KeyCode> key_by_name(std::string_view name) {
    std::string n = lower(name);
    for (const NamedKey& k : kKeys)
        if (k.name == n) return k.code;
    return std::nullopt;
}

std::vector<KeyEvent> parse_key_script(std::string_view script) {
    std::vector<KeyEvent> events;
    std::size_t i = 0;
    while (i < script.size()) {
        if (script[i] == ' ' || script[i] == ',' || script[i] == '\t' || script[i] == '\n') {
            ++i;
            continue;
        }
        std::size_t end = script.find_first_of(" ,\t\n", i);
        if (end == std::string_view::npos) end = script.size();
        std::string_view entry = script.substr(i, end - i);
        i = end;

        auto at = entry.find('@');
        if (at == std::string_view::npos) bad(entry, "expected KEY@TIME, e.g. enter@2.5s or escape@r1200");
        std::string_view name = entry.substr(0, at);
        std::string_view when = entry.substr(at + 1);

        KeyEvent ev;
        ev.text = std::string(entry);
        if (ends_with(name, "-down")) {
            ev.action = KeyEvent::Action::Down;
            name.remove_suffix(5);
        } else if (ends_with(name, "-up")) {
            ev.action = KeyEvent::Action::Up;
            name.remove_suffix(3);
        }
        auto key = key_by_name(name);
        if (!key) bad(entry, "unknown key '" + std::string(name) + "'");
        ev.key = *key;

        if (!when.empty() && (when[0] == 'r' || when[0] == 'R')) {
            std::uint64_t n = 0;
            auto digits = when.substr(1);
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (digits.empty() || ec != std::errc{} || p != digits.data() + digits.size() || n == 0)
                bad(entry, "a retrace is r followed by a number from 1");
            ev.at_retrace = n;
        } else {
            double scale = 0;
            std::string_view number = when;
            if (ends_with(when, "ms")) {
                scale = 1e6;
                number.remove_suffix(2);
            } else if (ends_with(when, "s")) {
                scale = 1e9;
                number.remove_suffix(1);
            } else {
                bad(entry, "a time ends in s or ms");
            }
            double value = 0;
            auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (number.empty() || ec != std::errc{} || p != number.data() + number.size() ||
                !std::isfinite(value) || value < 0 || value > 1e6)
                bad(entry, "the time is not a number of seconds");
            ev.time = static_cast<machine::Nanoseconds>(std::llround(value * scale));
        }
        events.push_back(std::move(ev));
    }
    return events;
}

} // namespace host

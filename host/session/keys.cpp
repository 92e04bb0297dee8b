#include "host/session/keys.h"

#include <array>
#include <cctype>

namespace host {

namespace {

struct NamedKey {
    std::string_view name;
    KeyCode code;
};

constexpr std::array kKeys = {
    NamedKey{"escape", {false, 0x01}},      NamedKey{"esc", {false, 0x01}},
    NamedKey{"1", {false, 0x02}},           NamedKey{"2", {false, 0x03}},
    NamedKey{"3", {false, 0x04}},           NamedKey{"4", {false, 0x05}},
    NamedKey{"5", {false, 0x06}},           NamedKey{"6", {false, 0x07}},
    NamedKey{"7", {false, 0x08}},           NamedKey{"8", {false, 0x09}},
    NamedKey{"9", {false, 0x0A}},           NamedKey{"0", {false, 0x0B}},
    NamedKey{"minus", {false, 0x0C}},       NamedKey{"equals", {false, 0x0D}},
    NamedKey{"backspace", {false, 0x0E}},   NamedKey{"tab", {false, 0x0F}},
    NamedKey{"q", {false, 0x10}},           NamedKey{"w", {false, 0x11}},
    NamedKey{"e", {false, 0x12}},           NamedKey{"r", {false, 0x13}},
    NamedKey{"t", {false, 0x14}},           NamedKey{"y", {false, 0x15}},
    NamedKey{"u", {false, 0x16}},           NamedKey{"i", {false, 0x17}},
    NamedKey{"o", {false, 0x18}},           NamedKey{"p", {false, 0x19}},
    NamedKey{"leftbracket", {false, 0x1A}}, NamedKey{"rightbracket", {false, 0x1B}},
    NamedKey{"enter", {false, 0x1C}},       NamedKey{"kpenter", {true, 0x1C}},
    NamedKey{"kp-enter", {true, 0x1C}},     NamedKey{"ctrl", {false, 0x1D}},
    NamedKey{"a", {false, 0x1E}},           NamedKey{"s", {false, 0x1F}},
    NamedKey{"d", {false, 0x20}},           NamedKey{"f", {false, 0x21}},
    NamedKey{"g", {false, 0x22}},           NamedKey{"h", {false, 0x23}},
    NamedKey{"j", {false, 0x24}},           NamedKey{"k", {false, 0x25}},
    NamedKey{"l", {false, 0x26}},           NamedKey{"semicolon", {false, 0x27}},
    NamedKey{"apostrophe", {false, 0x28}},  NamedKey{"grave", {false, 0x29}},
    NamedKey{"shift", {false, 0x2A}},       NamedKey{"backslash", {false, 0x2B}},
    NamedKey{"z", {false, 0x2C}},           NamedKey{"x", {false, 0x2D}},
    NamedKey{"c", {false, 0x2E}},           NamedKey{"v", {false, 0x2F}},
    NamedKey{"b", {false, 0x30}},           NamedKey{"n", {false, 0x31}},
    NamedKey{"m", {false, 0x32}},           NamedKey{"comma", {false, 0x33}},
    NamedKey{"period", {false, 0x34}},      NamedKey{"slash", {false, 0x35}},
    NamedKey{"rshift", {false, 0x36}},      NamedKey{"alt", {false, 0x38}},
    NamedKey{"space", {false, 0x39}},       NamedKey{"capslock", {false, 0x3A}},
    NamedKey{"f1", {false, 0x3B}},          NamedKey{"f2", {false, 0x3C}},
    NamedKey{"f3", {false, 0x3D}},          NamedKey{"f4", {false, 0x3E}},
    NamedKey{"f5", {false, 0x3F}},          NamedKey{"f6", {false, 0x40}},
    NamedKey{"f7", {false, 0x41}},          NamedKey{"f8", {false, 0x42}},
    NamedKey{"f9", {false, 0x43}},          NamedKey{"f10", {false, 0x44}},
    NamedKey{"f11", {false, 0x57}},         NamedKey{"f12", {false, 0x58}},
    NamedKey{"home", {true, 0x47}},         NamedKey{"up", {true, 0x48}},
    NamedKey{"pageup", {true, 0x49}},       NamedKey{"left", {true, 0x4B}},
    NamedKey{"right", {true, 0x4D}},        NamedKey{"end", {true, 0x4F}},
    NamedKey{"down", {true, 0x50}},         NamedKey{"pagedown", {true, 0x51}},
    NamedKey{"insert", {true, 0x52}},       NamedKey{"delete", {true, 0x53}},
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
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

} // namespace host

#pragma once
#include "machine/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A key as the keyboard sends it: set-1 make code, with an E0h prefix for extended keys.
struct KeyCode {
    bool extended = false;
    std::uint8_t make = 0;

    std::vector<std::uint8_t> press() const;
    std::vector<std::uint8_t> release() const;
};

std::optional<KeyCode> key_by_name(std::string_view name);

// One entry of a --keys script: "enter@2.5s", "escape@r1200", "space-down@3s".
struct KeyEvent {
    enum class Action { Tap, Down, Up };
    KeyCode key;
    Action action = Action::Tap;
    machine::Nanoseconds time = 0; // when at_retrace is 0
    std::uint64_t at_retrace = 0;  // an observed retrace number, from 1
    std::string text;              // as written, for messages
};

// How long a tapped key stays down.
constexpr machine::Nanoseconds kTapLength = 100 * machine::kMillisecond;

} // namespace host

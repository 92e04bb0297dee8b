#pragma once
#include <SDL_scancode.h>

#include <cstdint>
#include <vector>

namespace host {

// The bytes a PC keyboard sends in scan code set 1 when the key is pressed (make code) or
// released (break code = make | 80h), with the E0h prefix of the extended keys. Empty for
// keys a PC keyboard does not have. Print Screen and Pause send their longer sequences;
// Pause sends nothing on release.
std::vector<std::uint8_t> set1_scan_codes(SDL_Scancode key, bool pressed);

} // namespace host

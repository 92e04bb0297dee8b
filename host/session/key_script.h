#pragma once
#include "host/session/keys.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace host {

// Far more than any run needs (thousands of keys), and checked before anything of the script
// is read.
inline constexpr std::size_t kMaxKeyScriptBytes = 64 * 1024;

// A --keys script: "enter@2.5s escape@r1200 space-down@3s space-up@4s", entries separated by
// blanks or commas. Throws std::invalid_argument with a one-line message naming the bad entry.
std::vector<KeyEvent> parse_key_script(std::string_view script);

} // namespace host

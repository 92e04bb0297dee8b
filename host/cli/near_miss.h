#pragma once
// "did you mean --scale?" for an option typed nearly right.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The candidate that `typed` most likely meant: the only one it begins, the only one with a
// word after '-' or '_' that it begins (three letters or more), or the one nearest
// within two edits (a letter left out, added, changed or two swapped); nothing when no
// candidate is that close or two are equally close.
std::optional<std::string> near_miss(std::string_view typed,
                                     const std::vector<std::string>& candidates);

} // namespace host

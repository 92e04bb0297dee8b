#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The scenes as the program announces them on the POST port, 1 to 10.
constexpr int kSceneCount = 10;
std::string_view scene_name(int scene); // "" outside 1..10
// A scene's name (its procedure without "_scene") or its number.
std::optional<int> parse_scene(std::string_view text);
// "power_on, title_flame, ..." for messages.
std::string scene_list();

} // namespace host

#include "host/session/scene_names.h"

#include <array>
#include <charconv>

namespace host {

namespace {

constexpr std::array<std::string_view, kSceneCount> kSceneNames = {
    "power_on",  "title_flame",      "credits",   "block_mosaic", "rotating_slogan",
    "starburst", "rotating_picture", "greetings", "falling_sand", "power_off"};

} // namespace

std::string_view scene_name(int scene) {
    if (scene < 1 || scene > kSceneCount) return {};
    return kSceneNames[static_cast<std::size_t>(scene - 1)];
}

std::optional<int> parse_scene(std::string_view text) {
    for (int s = 1; s <= kSceneCount; ++s)
        if (text == scene_name(s)) return s;
    int number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc{} && end == text.data() + text.size() && number >= 1 &&
        number <= kSceneCount)
        return number;
    return std::nullopt;
}

std::string scene_list() {
    std::string list;
    for (int s = 1; s <= kSceneCount; ++s) {
        if (s > 1) list += ", ";
        list += scene_name(s);
    }
    return list;
}

} // namespace host

#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct FrameSize {
    int width = 0;
    int height = 0;
};

// "WxH" with both even (4:2:0 video needs that), from 64x48 to 7680x4320.
std::optional<FrameSize> parse_frame_size(std::string_view text);

std::vector<std::string> x264_presets();

} // namespace host

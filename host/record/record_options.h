#pragma once
#include "host/picture/look.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What --record makes, as the command line gives it.
struct RecordOptions {
    std::optional<std::filesystem::path> file; // none: no recording
    int width = 1280;
    int height = 960;
    std::string preset;         // empty: tuned for this picture
    std::string codec = "h264"; // or "ffv1", lossless
    picture::Look look;
    bool inspector = false;        // the panel beside the picture
    std::string ffmpeg = "ffmpeg"; // the program it runs
};

struct FrameSize {
    int width = 0;
    int height = 0;
};

// "WxH" with both even (4:2:0 video needs that), from 64x48 to 7680x4320.
std::optional<FrameSize> parse_frame_size(std::string_view text);

std::vector<std::string> x264_presets();

} // namespace host

#include "host/record/record_options.h"

#include <charconv>

namespace host {

std::optional<FrameSize> parse_frame_size(std::string_view text) {
    auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    FrameSize size;
    auto [we, wr] = std::from_chars(text.data(), text.data() + x, size.width);
    auto [he, hr] = std::from_chars(text.data() + x + 1, text.data() + text.size(), size.height);
    if (wr != std::errc{} || hr != std::errc{} || we != text.data() + x ||
        he != text.data() + text.size())
        return std::nullopt;
    if (size.width < 64 || size.width > 7680 || size.height < 48 || size.height > 4320 ||
        size.width % 2 || size.height % 2)
        return std::nullopt;
    return size;
}

std::vector<std::string> x264_presets() {
    return {"ultrafast", "superfast", "veryfast", "faster",  "fast",
            "medium",    "slow",      "slower",   "veryslow"};
}

} // namespace host

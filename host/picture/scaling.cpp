#include "host/picture/scaling.h"

#include <algorithm>

namespace host::picture {

std::optional<Scaling> parse_scaling(std::string_view name) {
    if (name == "integer") return Scaling::Integer;
    if (name == "sharp") return Scaling::Sharp;
    if (name == "fit") return Scaling::Fit;
    return std::nullopt;
}

const char* scaling_name(Scaling scaling) {
    switch (scaling) {
    case Scaling::Integer:
        return "integer";
    case Scaling::Sharp:
        return "sharp";
    case Scaling::Fit:
        return "fit";
    }
    return "?";
}

Scaling next_scaling(Scaling scaling) {
    switch (scaling) {
    case Scaling::Integer:
        return Scaling::Sharp;
    case Scaling::Sharp:
        return Scaling::Fit;
    case Scaling::Fit:
        return Scaling::Integer;
    }
    return kDefaultScaling;
}

Rect picture_rect(Scaling scaling, int output_width, int output_height) {
    int out_w = std::max(output_width, 0), out_h = std::max(output_height, 0);
    int scale = std::min(out_w / kUnitWidth, out_h / kUnitHeight);
    int w = 0, h = 0;
    if (scaling == Scaling::Integer && scale >= 1) {
        w = scale * kUnitWidth;
        h = scale * kUnitHeight;
    } else if (static_cast<long long>(out_w) * 3 <= static_cast<long long>(out_h) * 4) {
        w = out_w;
        h = static_cast<int>(static_cast<long long>(w) * 3 / 4);
    } else {
        h = out_h;
        w = static_cast<int>(static_cast<long long>(h) * 4 / 3);
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

} // namespace host::picture

#include "host/window/window_scaler.h"

#include <cstring>

namespace host {

void NearestScaler::scale(const std::uint32_t* src, int sw, int sh, std::uint32_t* dst,
                          std::size_t dst_pitch, int w, int h) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    if (sw != sw_ || w != w_) {
        columns_.resize(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x)
            columns_[x] = static_cast<int>((2 * static_cast<std::int64_t>(x) + 1) * sw /
                                           (2 * static_cast<std::int64_t>(w)));
        sw_ = sw;
        w_ = w;
    }
    int previous = -1;
    std::uint32_t* previous_row = nullptr;
    for (int y = 0; y < h; ++y) {
        int sy = static_cast<int>((2 * static_cast<std::int64_t>(y) + 1) * sh /
                                  (2 * static_cast<std::int64_t>(h)));
        std::uint32_t* row = dst + static_cast<std::size_t>(y) * dst_pitch;
        if (sy == previous) {
            // Most rows repeat the one above: copy it whole.
            std::memcpy(row, previous_row, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
        } else {
            const std::uint32_t* in = src + static_cast<std::size_t>(sy) * sw;
            for (int x = 0; x < w; ++x) row[x] = in[columns_[x]];
        }
        previous = sy;
        previous_row = row;
    }
}

} // namespace host

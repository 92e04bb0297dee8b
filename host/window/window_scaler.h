#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Nearest-neighbour scaling of 32-bit pixels: destination pixel (x, y) of a w x h area shows
// the source pixel under its centre, ((x + 1/2) sw / w, (y + 1/2) sh / h).
class NearestScaler {
  public:
    // `dst_pitch` in pixels; the area must not overlap the source.
    void scale(const std::uint32_t* src, int sw, int sh, std::uint32_t* dst, std::size_t dst_pitch,
               int w, int h);

  private:
    std::vector<int> columns_; // source column of each destination column
    int sw_ = 0;
    int w_ = 0;
};

} // namespace host

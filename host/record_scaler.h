#pragma once
#include "machine/image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Turns what the monitor shows into one frame of 4:2:0 video (BT.709, limited range): scaled
// with nearest neighbour into the largest centred 4:3 area of the frame, black around it.
// Doing the colour conversion here keeps ffmpeg's single-threaded scaler out of the way.
class RecordScaler {
  public:
    RecordScaler(int width, int height); // both even
    int width() const { return width_; }
    int height() const { return height_; }
    // Y plane, then Cb, then Cr; valid until the next call.
    std::span<const std::uint8_t> convert(const machine::Image& picture);

    struct Area {
        int x, y, width, height;
    };
    // Where the picture goes: even-aligned, 4:3 as near as even sizes allow.
    static Area picture_area(int width, int height);

  private:
    void prepare(int source_width, int source_height);
    void convert_source(const machine::Image& picture);

    int width_, height_;
    Area area_;
    int source_width_ = 0, source_height_ = 0;
    // Per output column or row: the source column or row, or -1 outside the picture.
    std::vector<int> luma_column_, luma_row_;
    // Per chroma sample: the source columns or rows of its two luma samples.
    std::vector<int> chroma_column_[2], chroma_row_[2];
    // The source in Y'CbCr; chroma in 16.16 fixed point so that averages round once.
    std::vector<std::uint8_t> source_y_;
    std::vector<std::int32_t> source_c_[2];
    std::vector<std::int32_t> blended_row_;
    std::vector<std::uint8_t> frame_;
};

} // namespace host

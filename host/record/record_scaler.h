#pragma once
#include "machine/image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Turns what the monitor shows into one frame of 4:2:0 video (BT.709, limited range): scaled
// with nearest neighbour into the largest centred 4:3 area of the frame, black around it.
// Doing the colour conversion here, once per colour, keeps ffmpeg's single-threaded scaler out
// of the way.
class RecordScaler {
  public:
    RecordScaler(int width, int height); // both even
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t frame_bytes() const { return static_cast<std::size_t>(width_) * height_ * 3 / 2; }
    // Writes the Y plane, then Cb, then Cr into `frame` (frame_bytes() long).
    void convert(const machine::IndexedImage& picture, std::span<std::uint8_t> frame);

    struct Area {
        int x, y, width, height;
    };
    // Where the picture goes: even-aligned, 4:3 as near as even sizes allow.
    static Area picture_area(int width, int height);

  private:
    void prepare(int source_width, int source_height);
    void convert_source(const machine::IndexedImage& picture);
    struct PlaneMap {
        int width = 0, height = 0;
        std::uint8_t black = 0;
        // Per output sample: its source columns and rows (two each for chroma, which stands
        // for two of each of luma). A column outside the picture is source_width_ (a black
        // sample after the row), a row outside is -1.
        std::vector<int> left, right, top, bottom;
        // When each source sample fills `repeat` whole output samples: the picture starts at
        // `first` and the rest of the row is black.
        int repeat = 0, first = 0;
    };
    void map_plane(PlaneMap& map, int subsampling);
    void scale_plane(const std::uint8_t* source, const PlaneMap& map, std::uint8_t* out);

    int width_, height_;
    Area area_;
    int source_width_ = 0, source_height_ = 0;
    PlaneMap luma_, chroma_;
    std::vector<std::uint8_t> source_[3]; // Y', Cb, Cr of the source picture
    std::vector<std::uint8_t> row_;       // one source row (or the mean of two) and a black sample
};

} // namespace host

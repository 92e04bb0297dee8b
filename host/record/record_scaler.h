#pragma once
#include "host/picture/axis_map.h"
#include "host/picture/scaling.h"
#include "machine/image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Turns what the monitor shows into one frame of 4:2:0 video (BT.709, limited range), scaled
// into the frame as the window scales it, black around it: `fit` (nearest neighbour into the
// largest 4:3 area), `sharp` (each sample the share of the source pixels it covers, in the
// same area) or `integer` (the largest whole multiple of 320 x 240). Each source colour is
// converted once and the planes are scaled at their own resolution, which keeps ffmpeg's
// single-threaded scaler out of the way; as YUV is linear in RGB, a sharp chroma sample is the
// share of the source under its 2 x 2 pixels, as if the RGB picture had been scaled first.
class RecordScaler {
  public:
    RecordScaler(int width, int height,
                 picture::Scaling scaling = picture::Scaling::Fit); // both even
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t frame_bytes() const { return static_cast<std::size_t>(width_) * height_ * 3 / 2; }
    // Whether a picture of this size comes out as the window would draw it: not so in sharp
    // scaling when its chroma planes would be smaller than the picture (text mode's 640 x 400
    // into less than 1280 x 800), as each chroma sample would then cover three source samples.
    bool draws_like_the_window(int source_width, int source_height) const;
    // Writes the Y plane, then Cb, then Cr into `frame` (frame_bytes() long).
    void convert(const machine::IndexedImage& picture, std::span<std::uint8_t> frame);

    // Where the picture goes: picture::picture_rect's, even-aligned (4:2:0 chroma covers two
    // by two pixels), so 4:3 as near as even sizes allow.
    static picture::Rect picture_area(int width, int height,
                                      picture::Scaling scaling = picture::Scaling::Fit);

  private:
    void prepare(int source_width, int source_height);
    void convert_source(const machine::IndexedImage& picture);
    struct PlaneMap {
        int width = 0, height = 0;
        std::uint8_t black = 0;
        int x = 0, y = 0; // where the picture starts in the plane
        // The source samples of each plane sample inside the picture, across and down.
        std::vector<picture::AxisSample> across, down;
        // When each source sample fills `repeat` whole plane samples across: no lookup.
        int repeat = 0;
    };
    void map_plane(PlaneMap& map, int subsampling);
    void scale_plane(const std::uint8_t* source, const PlaneMap& map, std::uint8_t* out);

    int width_, height_;
    picture::Scaling scaling_;
    picture::Rect area_;
    int source_width_ = 0, source_height_ = 0;
    PlaneMap luma_, chroma_;
    std::vector<std::uint8_t> source_[3]; // Y', Cb, Cr of the source picture
    std::vector<std::uint8_t> row_;       // one source row, or the blend of two
};

} // namespace host

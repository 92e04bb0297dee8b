#pragma once
#include "host/picture/axis_map.h"
#include "host/picture/crt_look.h"
#include "host/picture/look.h"
#include "host/picture/scaling.h"
#include "machine/image.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host::picture {

// Draws the machine's picture at an output's size on the CPU, in 32-bit XRGB (0xFFRRGGBB).
// Every place the picture goes (the window, its screenshots, recordings) draws through this,
// so all show the same. The tables for a size are made when the size or look changes.
class PictureDrawer {
  public:
    // The whole output, `pitch` pixels a row: the picture in picture_rect(), black around it.
    void draw(const machine::Image& picture, const Look& look, std::uint32_t* out,
              std::size_t pitch, int output_width, int output_height);
    // The picture alone, enlarged to width x height.
    void draw_picture(const machine::Image& picture, const Look& look, std::uint32_t* out,
                      std::size_t pitch, int width, int height);

    // The same in parts, for whoever draws a picture in bands of rows (each band stays in the
    // cache while it is used) or on several threads: begin() takes the picture, then each
    // draw_rows() draws rows [first, last) of it, row `first` at `out`. draw_rows() changes
    // nothing in the drawer; `scratch` is `width` pixels of its caller's own.
    void begin(const machine::Image& picture, const Look& look, int width, int height);
    // begin() in parts, for threads: take() the picture (kept by reference until the frame is
    // drawn), then scale_source_rows() over parts of [0, picture.height), then draw_rows().
    void take(const machine::Image& picture, const Look& look, int width, int height);
    void scale_source_rows(int first, int last);
    void draw_rows(int first, int last, std::uint32_t* out, std::size_t pitch,
                   std::span<std::uint32_t> scratch) const;

  private:
    void prepare(const machine::Image& picture, const Look& look, int width, int height);

    int source_width_ = -1, source_height_ = -1, width_ = -1, height_ = -1;
    Look look_;
    std::vector<AxisSample> columns_, rows_;
    int repeat_ = 0; // when each source column fills this many whole output columns
    CrtLook crt_;
    const machine::Image* picture_ = nullptr;
    std::vector<std::uint32_t> source_;  // the picture in XRGB
    std::vector<std::uint32_t> wide_;    // each source row scaled across, width_ long
    std::vector<std::uint32_t> blended_; // draw_picture()'s scratch
};

} // namespace host::picture

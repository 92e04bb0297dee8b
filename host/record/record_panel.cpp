#include "host/record/record_panel.h"

#include "host/inspector/panel_drawer.h"
#include "host/picture/yuv420.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Rows of one plane of `width` bytes into a plane `pitch` wide at column `x`.
void copy_plane(const std::uint8_t* from, int width, int rows, std::uint8_t* to, int pitch, int x) {
    for (int y = 0; y < rows; ++y)
        std::memcpy(to + static_cast<std::size_t>(y) * pitch + x,
                    from + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
}

} // namespace

int PanelBeside::panel_width(int height) {
    return inspector::kPanelWidth * std::max(1, height / inspector::kPanelHeight);
}

PanelBeside::PanelBeside(int picture_width, int height, VideoOutput& out)
    : picture_width_(picture_width), panel_width_(panel_width(height)), height_(height), out_(out),
      picture_(static_cast<std::size_t>(picture_width) * height * 3 / 2),
      panel_yuv_(static_cast<std::size_t>(panel_width_) * height * 3 / 2),
      panel_xrgb_(static_cast<std::size_t>(panel_width_) * height, 0xFF000000u) {}

void PanelBeside::frame_started(const machine::Machine& m, std::uint64_t frame) {
    inspector_.observe_frame(m, frame);
    inspector_.fill(m, view_);
    int scale = std::max(1, height_ / inspector::kPanelHeight);
    inspector::draw_panel(view_, panel_, scale);
    int top = std::max(0, (height_ - panel_.height) / 2);
    int rows = std::min(panel_.height, height_);
    int columns = std::min(panel_.width, panel_width_);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* rgb =
            panel_.rgb.data() + static_cast<std::size_t>(y) * panel_.width * 3;
        std::uint32_t* out = panel_xrgb_.data() + static_cast<std::size_t>(top + y) * panel_width_;
        for (int x = 0; x < columns; ++x, rgb += 3)
            out[x] =
                0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    }
    picture::xrgb_to_yuv420(panel_xrgb_.data(), static_cast<std::size_t>(panel_width_),
                            panel_width_, height_, panel_yuv_);
}

void PanelBeside::send_frame() {
    std::span<std::uint8_t> frame = out_.frame_buffer();
    int width = picture_width_ + panel_width_;
    std::size_t luma = static_cast<std::size_t>(width) * height_;
    std::size_t picture_luma = static_cast<std::size_t>(picture_width_) * height_;
    std::size_t panel_luma = static_cast<std::size_t>(panel_width_) * height_;
    // Y, then Cb and Cr at half the size each way.
    copy_plane(picture_.data(), picture_width_, height_, frame.data(), width, 0);
    copy_plane(panel_yuv_.data(), panel_width_, height_, frame.data(), width, picture_width_);
    for (int plane = 0; plane < 2; ++plane) {
        std::size_t chroma = luma / 4, picture_chroma = picture_luma / 4,
                    panel_chroma = panel_luma / 4;
        copy_plane(picture_.data() + picture_luma + plane * picture_chroma, picture_width_ / 2,
                   height_ / 2, frame.data() + luma + plane * chroma, width / 2, 0);
        copy_plane(panel_yuv_.data() + panel_luma + plane * panel_chroma, panel_width_ / 2,
                   height_ / 2, frame.data() + luma + plane * chroma, width / 2,
                   picture_width_ / 2);
    }
    out_.send_frame();
}

} // namespace host

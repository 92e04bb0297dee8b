#include "host/picture/picture_drawer.h"

#include <algorithm>
#include <cstring>

namespace host::picture {

namespace {

// (256 - weight) of a and weight of b, per component, rounded.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    std::uint32_t keep = 256 - weight;
    std::uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8;
    std::uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight + 0x008000u) >> 8;
    return 0xFF000000u | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

void fill_black(std::uint32_t* out, std::size_t pitch, int x, int y, int w, int h) {
    for (int row = 0; row < h; ++row)
        std::fill_n(out + static_cast<std::size_t>(y + row) * pitch + x, w, 0xFF000000u);
}

template <int Times> void repeat_pixels(const std::uint32_t* in, int n, std::uint32_t* out) {
    for (int i = 0; i < n; ++i, out += Times)
        for (int k = 0; k < Times; ++k) out[k] = in[i];
}

} // namespace

void PictureDrawer::prepare(const machine::Image& picture, const Look& look, int width,
                            int height) {
    bool size_changed = picture.width != source_width_ || picture.height != source_height_ ||
                        width != width_ || height != height_;
    if (!size_changed && look == look_) return;
    source_width_ = picture.width;
    source_height_ = picture.height;
    width_ = width;
    height_ = height;
    look_ = look;
    columns_ = axis_for(look.scaling, source_width_, width);
    rows_ = axis_for(look.scaling, source_height_, height);
    repeat_ = width % source_width_ == 0 ? width / source_width_ : 0;
    source_.resize(static_cast<std::size_t>(source_width_) * source_height_);
    wide_.resize(static_cast<std::size_t>(width) * source_height_);
    if (look.crt) crt_.prepare(width, height, CrtLook::scanlines(source_height_));
}

void PictureDrawer::scale_source_rows(int first, int last) {
    const int sw = source_width_;
    first = std::max(first, 0);
    last = std::min(last, height_ > 0 ? source_height_ : 0);
    for (int sy = first; sy < last; ++sy) {
        std::uint32_t* in = &source_[static_cast<std::size_t>(sy) * sw];
        const std::uint8_t* rgb = &picture_->rgb[static_cast<std::size_t>(sy) * sw * 3];
        for (int x = 0; x < sw; ++x, rgb += 3)
            in[x] = 0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
        std::uint32_t* out = &wide_[static_cast<std::size_t>(sy) * width_];
        switch (repeat_) {
        case 1:
            std::memcpy(out, in, static_cast<std::size_t>(sw) * 4);
            continue;
        case 2:
            repeat_pixels<2>(in, sw, out);
            continue;
        case 3:
            repeat_pixels<3>(in, sw, out);
            continue;
        case 4:
            repeat_pixels<4>(in, sw, out);
            continue;
        default:
            break;
        }
        for (int x = 0; x < width_; ++x) {
            const AxisSample& s = columns_[static_cast<std::size_t>(x)];
            out[x] = s.weight
                         ? blend(in[s.first], in[s.second], static_cast<std::uint32_t>(s.weight))
                         : in[s.first];
        }
    }
}

void PictureDrawer::take(const machine::Image& picture, const Look& look, int width, int height) {
    picture_ = &picture;
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) {
        width_ = height_ = 0; // nothing to draw until the next picture
        return;
    }
    prepare(picture, look, width, height);
}

void PictureDrawer::begin(const machine::Image& picture, const Look& look, int width, int height) {
    take(picture, look, width, height);
    scale_source_rows(0, source_height_);
}

void PictureDrawer::draw_rows(int first, int last, std::uint32_t* out, std::size_t pitch,
                              std::span<std::uint32_t> scratch) const {
    const int width = width_;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    auto wide_row = [&](int sy) { return &wide_[static_cast<std::size_t>(sy) * width]; };
    first = std::max(first, 0);
    last = std::min(last, height_);
    for (int y = first; y < last; ++y) {
        std::uint32_t* row = out + static_cast<std::size_t>(y - first) * pitch;
        const AxisSample& s = rows_[static_cast<std::size_t>(y)];
        // The look goes over the scaled picture: where two rows meet, it shines on their blend.
        std::uint32_t* target = look_.crt ? scratch.data() : row;
        const std::uint32_t* scaled = target;
        if (!s.weight) {
            scaled = wide_row(s.first);
            if (!look_.crt) std::memcpy(row, scaled, row_bytes);
        } else {
            const std::uint32_t* upper = wide_row(s.first);
            const std::uint32_t* lower = wide_row(s.second);
            const auto weight = static_cast<std::uint32_t>(s.weight);
            for (int x = 0; x < width; ++x) target[x] = blend(upper[x], lower[x], weight);
        }
        if (look_.crt) crt_.apply_row(scaled, row, y);
    }
}

void PictureDrawer::draw_picture(const machine::Image& picture, const Look& look,
                                 std::uint32_t* out, std::size_t pitch, int width, int height) {
    begin(picture, look, width, height);
    blended_.resize(static_cast<std::size_t>(std::max(width, 0)));
    draw_rows(0, height, out, pitch, blended_);
}

void PictureDrawer::draw(const machine::Image& picture, const Look& look, std::uint32_t* out,
                         std::size_t pitch, int output_width, int output_height) {
    Rect r = picture_rect(look.scaling, output_width, output_height);
    fill_black(out, pitch, 0, 0, output_width, r.y);
    fill_black(out, pitch, 0, r.y + r.h, output_width, output_height - r.y - r.h);
    fill_black(out, pitch, 0, r.y, r.x, r.h);
    fill_black(out, pitch, r.x + r.w, r.y, output_width - r.x - r.w, r.h);
    draw_picture(picture, look, out + static_cast<std::size_t>(r.y) * pitch + r.x, pitch, r.w, r.h);
}

} // namespace host::picture

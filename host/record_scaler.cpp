#include "host/record_scaler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

constexpr int kShift = 16;
constexpr double kOne = 1 << kShift;
// BT.709 luma weights; limited range: Y' 16 to 235, Cb and Cr 16 to 240.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr double kLuma = 219.0 / 255.0, kChroma = 224.0 / 255.0;

constexpr std::int32_t fixed(double v) {
    return static_cast<std::int32_t>(v * kOne + (v < 0 ? -0.5 : 0.5));
}

constexpr std::int32_t kYr = fixed(kLuma * kKr), kYg = fixed(kLuma * kKg), kYb = fixed(kLuma * kKb);
constexpr std::int32_t kCbR = fixed(kChroma * -kKr / (2 * (1 - kKb)));
constexpr std::int32_t kCbG = fixed(kChroma * -kKg / (2 * (1 - kKb)));
constexpr std::int32_t kCbB = fixed(kChroma * 0.5);
constexpr std::int32_t kCrR = fixed(kChroma * 0.5);
constexpr std::int32_t kCrG = fixed(kChroma * -kKg / (2 * (1 - kKr)));
constexpr std::int32_t kCrB = fixed(kChroma * -kKb / (2 * (1 - kKr)));

constexpr std::uint8_t kBlackY = 16;
constexpr std::int32_t kBlackC = 128 << kShift;

std::uint8_t round_fixed(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp((v + (1 << (kShift - 1))) >> kShift, 0, 255));
}

// Output position p of n, inside an area [first, first + size), maps to a source index of count.
int source_index(int p, int first, int size, int count) {
    if (p < first || p >= first + size) return -1;
    return static_cast<int>(static_cast<long long>(p - first) * count / size);
}

} // namespace

RecordScaler::Area RecordScaler::picture_area(int width, int height) {
    int w = width, h = height;
    if (static_cast<long long>(width) * 3 > static_cast<long long>(height) * 4)
        w = (height * 4 / 3) & ~1;
    else
        h = (width * 3 / 4) & ~1;
    return {((width - w) / 2) & ~1, ((height - h) / 2) & ~1, w, h};
}

RecordScaler::RecordScaler(int width, int height)
    : width_(width), height_(height), area_(picture_area(width, height)) {
    if (width < 2 || height < 2 || width % 2 || height % 2)
        throw std::invalid_argument("a 4:2:0 frame needs an even width and height");
    frame_.resize(static_cast<std::size_t>(width) * height * 3 / 2);
}

void RecordScaler::prepare(int source_width, int source_height) {
    if (source_width == source_width_ && source_height == source_height_) return;
    source_width_ = source_width;
    source_height_ = source_height;
    luma_column_.resize(static_cast<std::size_t>(width_));
    for (int x = 0; x < width_; ++x)
        luma_column_[x] = source_index(x, area_.x, area_.width, source_width);
    luma_row_.resize(static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y)
        luma_row_[y] = source_index(y, area_.y, area_.height, source_height);
    for (int i = 0; i < 2; ++i) {
        chroma_column_[i].resize(static_cast<std::size_t>(width_ / 2));
        for (int x = 0; x < width_ / 2; ++x) chroma_column_[i][x] = luma_column_[2 * x + i];
        chroma_row_[i].resize(static_cast<std::size_t>(height_ / 2));
        for (int y = 0; y < height_ / 2; ++y) chroma_row_[i][y] = luma_row_[2 * y + i];
    }
    auto n = static_cast<std::size_t>(source_width) * source_height;
    source_y_.resize(n);
    source_c_[0].resize(n);
    source_c_[1].resize(n);
    blended_row_.resize(static_cast<std::size_t>(source_width));
}

void RecordScaler::convert_source(const machine::Image& picture) {
    const std::uint8_t* rgb = picture.rgb.data();
    std::size_t n = source_y_.size();
    for (std::size_t i = 0; i < n; ++i, rgb += 3) {
        std::int32_t r = rgb[0], g = rgb[1], b = rgb[2];
        source_y_[i] = round_fixed((16 << kShift) + kYr * r + kYg * g + kYb * b);
        source_c_[0][i] = (128 << kShift) + kCbR * r + kCbG * g + kCbB * b;
        source_c_[1][i] = (128 << kShift) + kCrR * r + kCrG * g + kCrB * b;
    }
}

std::span<const std::uint8_t> RecordScaler::convert(const machine::Image& picture) {
    if (picture.width <= 0 || picture.height <= 0) throw std::invalid_argument("empty picture");
    prepare(picture.width, picture.height);
    convert_source(picture);
    const int sw = source_width_;

    // Luma: each distinct source row is scaled once, repeated rows are copies.
    std::uint8_t* y_plane = frame_.data();
    int previous = -2;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = y_plane + static_cast<std::size_t>(y) * width_;
        int sy = luma_row_[y];
        if (sy == previous) {
            std::memcpy(row, row - width_, static_cast<std::size_t>(width_));
            continue;
        }
        previous = sy;
        if (sy < 0) {
            std::memset(row, kBlackY, static_cast<std::size_t>(width_));
            continue;
        }
        const std::uint8_t* src = &source_y_[static_cast<std::size_t>(sy) * sw];
        for (int x = 0; x < width_; ++x) {
            int sx = luma_column_[x];
            row[x] = sx < 0 ? kBlackY : src[sx];
        }
    }

    // Chroma: each sample is the mean of its 2 x 2 luma samples, first down the two rows
    // (once per source column), then across the two columns.
    const int cw = width_ / 2, ch = height_ / 2;
    for (int plane = 0; plane < 2; ++plane) {
        std::uint8_t* c_plane = frame_.data() + static_cast<std::size_t>(width_) * height_ +
                                static_cast<std::size_t>(plane) * cw * ch;
        const std::int32_t* source = source_c_[plane].data();
        int prev_top = -2, prev_bottom = -2;
        for (int y = 0; y < ch; ++y) {
            std::uint8_t* row = c_plane + static_cast<std::size_t>(y) * cw;
            int top = chroma_row_[0][y], bottom = chroma_row_[1][y];
            if (top == prev_top && bottom == prev_bottom) {
                std::memcpy(row, row - cw, static_cast<std::size_t>(cw));
                continue;
            }
            prev_top = top;
            prev_bottom = bottom;
            // blended_row_ holds twice the mean of the two rows, so the sum of four stays exact.
            for (int sx = 0; sx < sw; ++sx) {
                std::int32_t a =
                    top < 0 ? kBlackC : source[static_cast<std::size_t>(top) * sw + sx];
                std::int32_t b =
                    bottom < 0 ? kBlackC : source[static_cast<std::size_t>(bottom) * sw + sx];
                blended_row_[sx] = (a >> 1) + (b >> 1);
            }
            for (int x = 0; x < cw; ++x) {
                int left = chroma_column_[0][x], right = chroma_column_[1][x];
                std::int32_t l = left < 0 ? kBlackC : blended_row_[left];
                std::int32_t r = right < 0 ? kBlackC : blended_row_[right];
                row[x] = round_fixed((l >> 1) + (r >> 1));
            }
        }
    }
    return frame_;
}

} // namespace host

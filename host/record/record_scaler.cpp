#include "host/record/record_scaler.h"

#include <algorithm>
#include <array>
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
constexpr std::int32_t kHalf = 1 << (kShift - 1);

constexpr std::uint8_t kBlackY = 16;
constexpr std::uint8_t kBlackC = 128;

// Output position p, inside an area [first, first + size), maps to a source index of count;
// outside it maps to `outside`.
int source_index(int p, int first, int size, int count, int outside) {
    if (p < first || p >= first + size) return outside;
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
}

void RecordScaler::map_plane(PlaneMap& map, int subsampling) {
    const int sw = source_width_, sh = source_height_;
    map.width = width_ / subsampling;
    map.height = height_ / subsampling;
    map.black = subsampling == 1 ? kBlackY : kBlackC;
    auto column = [&](int x) { return source_index(x, area_.x, area_.width, sw, sw); };
    auto row = [&](int y) { return source_index(y, area_.y, area_.height, sh, -1); };
    map.left.resize(static_cast<std::size_t>(map.width));
    map.right.resize(static_cast<std::size_t>(map.width));
    for (int x = 0; x < map.width; ++x) {
        map.left[x] = column(subsampling * x);
        map.right[x] = column(subsampling * x + subsampling - 1);
    }
    map.top.resize(static_cast<std::size_t>(map.height));
    map.bottom.resize(static_cast<std::size_t>(map.height));
    for (int y = 0; y < map.height; ++y) {
        map.top[y] = row(subsampling * y);
        map.bottom[y] = row(subsampling * y + subsampling - 1);
    }
    // The common sizes (320 or 640 wide into 1280) repeat each source sample a whole number
    // of times: that row needs no per-sample lookup.
    map.repeat = 0;
    int across = area_.width / subsampling;
    if (across % sw == 0) {
        map.repeat = across / sw;
        map.first = area_.x / subsampling;
    }
}

void RecordScaler::prepare(int source_width, int source_height) {
    if (source_width == source_width_ && source_height == source_height_) return;
    source_width_ = source_width;
    source_height_ = source_height;
    map_plane(luma_, 1);
    map_plane(chroma_, 2);
    for (auto& plane : source_)
        plane.resize(static_cast<std::size_t>(source_width) * source_height);
    row_.resize(static_cast<std::size_t>(source_width) + 1);
}

void RecordScaler::convert_source(const machine::IndexedImage& picture) {
    std::array<std::uint8_t, 256> table[3];
    for (int e = 0; e < 256; ++e) {
        std::int32_t r = picture.colours[3 * e], g = picture.colours[3 * e + 1],
                     b = picture.colours[3 * e + 2];
        // All three stay inside 0 to 255 by construction: no clamping needed.
        table[0][e] = static_cast<std::uint8_t>(
            ((16 << kShift) + kHalf + kYr * r + kYg * g + kYb * b) >> kShift);
        table[1][e] = static_cast<std::uint8_t>(
            ((128 << kShift) + kHalf + kCbR * r + kCbG * g + kCbB * b) >> kShift);
        table[2][e] = static_cast<std::uint8_t>(
            ((128 << kShift) + kHalf + kCrR * r + kCrG * g + kCrB * b) >> kShift);
    }
    const std::uint8_t* index = picture.index.data();
    const std::size_t n = source_[0].size();
    for (int plane = 0; plane < 3; ++plane) {
        std::uint8_t* out = source_[plane].data();
        const std::uint8_t* t = table[plane].data();
        for (std::size_t i = 0; i < n; ++i) out[i] = t[index[i]];
    }
}

namespace {

// Each of n samples `times` times over.
void repeat_samples(const std::uint8_t* in, int n, int times, std::uint8_t* out) {
    switch (times) {
    case 1:
        std::memcpy(out, in, static_cast<std::size_t>(n));
        return;
    case 2:
        for (int i = 0; i < n; ++i) {
            std::uint16_t v = static_cast<std::uint16_t>(in[i] * 0x0101u);
            std::memcpy(out + 2 * i, &v, 2);
        }
        return;
    case 4:
        for (int i = 0; i < n; ++i) {
            std::uint32_t v = in[i] * 0x01010101u;
            std::memcpy(out + 4 * i, &v, 4);
        }
        return;
    default:
        for (int i = 0; i < n; ++i)
            std::memset(out + i * times, in[i], static_cast<std::size_t>(times));
    }
}

} // namespace

// One plane: each output sample is the mean of the source samples its rows and columns map
// to. Rows that repeat the one before are copies, and each row is scaled from one prepared
// source row (or the mean of two) with a black sample at its end.
void RecordScaler::scale_plane(const std::uint8_t* source, const PlaneMap& map, std::uint8_t* out) {
    const int sw = source_width_;
    const int width = map.width;
    const std::uint8_t black = map.black;
    std::uint8_t* row = row_.data();
    row[sw] = black;
    int previous_top = -2, previous_bottom = -2;
    for (int y = 0; y < map.height; ++y, out += width) {
        int t = map.top[y], b = map.bottom[y];
        if (t == previous_top && b == previous_bottom) {
            std::memcpy(out, out - width, static_cast<std::size_t>(width));
            continue;
        }
        previous_top = t;
        previous_bottom = b;
        const std::uint8_t* upper = t < 0 ? nullptr : source + static_cast<std::size_t>(t) * sw;
        const std::uint8_t* lower = b < 0 ? nullptr : source + static_cast<std::size_t>(b) * sw;
        if (t == b) {
            if (upper)
                std::memcpy(row, upper, static_cast<std::size_t>(sw));
            else
                std::memset(row, black, static_cast<std::size_t>(sw));
        } else {
            for (int x = 0; x < sw; ++x) {
                unsigned u = upper ? upper[x] : black, l = lower ? lower[x] : black;
                row[x] = static_cast<std::uint8_t>((u + l + 1) >> 1);
            }
        }
        if (map.repeat) {
            int picture = sw * map.repeat;
            std::memset(out, black, static_cast<std::size_t>(map.first));
            repeat_samples(row, sw, map.repeat, out + map.first);
            std::memset(out + map.first + picture, black,
                        static_cast<std::size_t>(width - map.first - picture));
            continue;
        }
        const int* l = map.left.data();
        const int* r = map.right.data();
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>((row[l[x]] + row[r[x]] + 1) >> 1);
    }
}

void RecordScaler::convert(const machine::IndexedImage& picture, std::span<std::uint8_t> frame) {
    if (picture.width <= 0 || picture.height <= 0) throw std::invalid_argument("empty picture");
    if (frame.size() < frame_bytes()) throw std::invalid_argument("frame buffer too small");
    prepare(picture.width, picture.height);
    convert_source(picture);
    std::uint8_t* out = frame.data();
    scale_plane(source_[0].data(), luma_, out);
    out += static_cast<std::size_t>(width_) * height_;
    const std::size_t chroma_size = static_cast<std::size_t>(chroma_.width) * chroma_.height;
    for (int plane = 1; plane <= 2; ++plane, out += chroma_size)
        scale_plane(source_[plane].data(), chroma_, out);
}

} // namespace host

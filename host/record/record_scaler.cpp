#include "host/record/record_scaler.h"

#include "host/picture/yuv420.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

constexpr std::uint8_t kBlackY = 16;
constexpr std::uint8_t kBlackC = 128;

inline std::uint8_t blend(unsigned a, unsigned b, unsigned weight) {
    return static_cast<std::uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

// Nearest neighbour as the recordings have always sampled it: output sample p of an area
// `size` wide shows source sample p * count / size; a chroma sample (two output samples) the
// mean of its two.
std::vector<picture::AxisSample> floor_axis(int count, int size, int subsampling) {
    std::vector<picture::AxisSample> map(static_cast<std::size_t>(size / subsampling));
    for (std::size_t i = 0; i < map.size(); ++i) {
        auto at = [&](long long p) { return static_cast<int>(p * count / size); };
        long long p = static_cast<long long>(i) * subsampling;
        int first = at(p), second = at(p + subsampling - 1);
        map[i] = {first, second, first == second ? 0 : 128};
    }
    return map;
}

// Each of n samples `Times` times over; the compiler writes each run as a few stores.
template <int Times> void repeat_fixed(const std::uint8_t* in, int n, std::uint8_t* out) {
    for (int i = 0; i < n; ++i, out += Times) {
        std::uint8_t v = in[i];
        for (int k = 0; k < Times; ++k) out[k] = v;
    }
}

// Longer runs as eight-byte stores; each run's last store may reach into the next run, which
// is written after it, so only the row's last run is written exactly.
void repeat_long(const std::uint8_t* in, int n, int times, std::uint8_t* out) {
    for (int i = 0; i + 1 < n; ++i, out += times) {
        std::uint64_t v = in[i] * 0x0101010101010101ull;
        for (int k = 0; k < times; k += 8) std::memcpy(out + k, &v, 8);
    }
    if (n > 0) std::memset(out, in[n - 1], static_cast<std::size_t>(times));
}

void repeat_samples(const std::uint8_t* in, int n, int times, std::uint8_t* out) {
    switch (times) {
    case 1:
        std::memcpy(out, in, static_cast<std::size_t>(n));
        return;
    case 2:
        return repeat_fixed<2>(in, n, out);
    case 3:
        return repeat_fixed<3>(in, n, out);
    case 4:
        return repeat_fixed<4>(in, n, out);
    case 5:
        return repeat_fixed<5>(in, n, out);
    case 6:
        return repeat_fixed<6>(in, n, out);
    case 7:
        return repeat_fixed<7>(in, n, out);
    case 8:
        return repeat_fixed<8>(in, n, out);
    default:
        return repeat_long(in, n, times, out);
    }
}

} // namespace

picture::Rect RecordScaler::picture_area(int width, int height, picture::Scaling scaling) {
    const picture::Rect r = picture::picture_rect(scaling, width, height);
    const int w = r.w & ~1, h = r.h & ~1;
    return {((width - w) / 2) & ~1, ((height - h) / 2) & ~1, w, h};
}

RecordScaler::RecordScaler(int width, int height, picture::Scaling scaling)
    : width_(width), height_(height), scaling_(scaling),
      area_(picture_area(width, height, scaling)) {
    if (width < 2 || height < 2 || width % 2 || height % 2)
        throw std::invalid_argument("a 4:2:0 frame needs an even width and height");
}

bool RecordScaler::draws_like_the_window(int source_width, int source_height) const {
    return scaling_ != picture::Scaling::Sharp ||
           (area_.w / 2 >= source_width && area_.h / 2 >= source_height);
}

void RecordScaler::map_plane(PlaneMap& map, int subsampling) {
    const int sw = source_width_, sh = source_height_;
    map.width = width_ / subsampling;
    map.height = height_ / subsampling;
    map.black = subsampling == 1 ? kBlackY : kBlackC;
    map.x = area_.x / subsampling;
    map.y = area_.y / subsampling;
    if (scaling_ == picture::Scaling::Sharp) {
        map.across = picture::coverage_axis(sw, area_.w / subsampling);
        map.down = picture::coverage_axis(sh, area_.h / subsampling);
    } else {
        map.across = floor_axis(sw, area_.w, subsampling);
        map.down = floor_axis(sh, area_.h, subsampling);
    }
    // The common sizes (320 or 640 wide into 1280, 1920 or 2560) repeat each source sample
    // a whole number of times: such a row needs no per-sample lookup.
    const int across = static_cast<int>(map.across.size());
    map.repeat = across % sw == 0 ? across / sw : 0;
    for (int x = 0; x < across && map.repeat; ++x) {
        const picture::AxisSample& s = map.across[static_cast<std::size_t>(x)];
        if (s.weight || s.first != x / map.repeat) map.repeat = 0;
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
    row_.resize(static_cast<std::size_t>(source_width));
}

void RecordScaler::convert_source(const machine::IndexedImage& picture) {
    std::array<std::uint8_t, 256> table[3];
    for (int e = 0; e < 256; ++e) {
        picture::Yuv c = picture::bt709_limited(picture.colours[3 * e], picture.colours[3 * e + 1],
                                                picture.colours[3 * e + 2]);
        table[0][e] = c.y;
        table[1][e] = c.cb;
        table[2][e] = c.cr;
    }
    const std::uint8_t* index = picture.index.data();
    const std::size_t n = source_[0].size();
    for (int plane = 0; plane < 3; ++plane) {
        std::uint8_t* out = source_[plane].data();
        const std::uint8_t* t = table[plane].data();
        for (std::size_t i = 0; i < n; ++i) out[i] = t[index[i]];
    }
}

// One plane: black around the picture; inside, each row from one source row or the blend of
// two, then scaled across; the rows the same as it follow as copies.
void RecordScaler::scale_plane(const std::uint8_t* source, const PlaneMap& map, std::uint8_t* out) {
    const int sw = source_width_;
    const int width = map.width;
    const auto across = static_cast<int>(map.across.size());
    const auto down = static_cast<int>(map.down.size());
    const std::uint8_t black = map.black;
    std::memset(out, black, static_cast<std::size_t>(map.y) * width);
    std::uint8_t* row_out = out + static_cast<std::size_t>(map.y) * width;
    std::uint8_t* row = row_.data();
    for (int y = 0, same = 1; y < down;
         y += same, row_out += static_cast<std::size_t>(same) * width) {
        const picture::AxisSample& s = map.down[static_cast<std::size_t>(y)];
        same = 1;
        for (const picture::AxisSample* next = &s + 1; y + same < down; ++next, ++same)
            if (next->first != s.first || next->second != s.second || next->weight != s.weight)
                break;
        const std::uint8_t* upper = source + static_cast<std::size_t>(s.first) * sw;
        if (!s.weight) {
            std::memcpy(row, upper, static_cast<std::size_t>(sw));
        } else {
            const std::uint8_t* lower = source + static_cast<std::size_t>(s.second) * sw;
            for (int x = 0; x < sw; ++x)
                row[x] = blend(upper[x], lower[x], static_cast<unsigned>(s.weight));
        }
        std::memset(row_out, black, static_cast<std::size_t>(map.x));
        std::uint8_t* picture = row_out + map.x;
        if (map.repeat) {
            repeat_samples(row, sw, map.repeat, picture);
        } else {
            for (int x = 0; x < across; ++x) {
                const picture::AxisSample& c = map.across[static_cast<std::size_t>(x)];
                picture[x] =
                    c.weight ? blend(row[c.first], row[c.second], static_cast<unsigned>(c.weight))
                             : row[c.first];
            }
        }
        std::memset(picture + across, black, static_cast<std::size_t>(width - map.x - across));
        // Doubling what is copied each time: a few long copies of rows still in the cache,
        // which the processor stores faster than one short copy a row.
        for (int done = 1; done < same;) {
            const int n = std::min(done, same - done);
            std::memcpy(row_out + static_cast<std::size_t>(done) * width, row_out,
                        static_cast<std::size_t>(n) * width);
            done += n;
        }
    }
    std::memset(row_out, black, static_cast<std::size_t>(map.height - map.y - down) * width);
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

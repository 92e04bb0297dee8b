#include "host/picture/yuv420.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace host::picture {

namespace {

constexpr int kShift = 16;
constexpr double kOne = 1 << kShift;
// BT.709 luma weights; limited range.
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

// All three stay inside 0 to 255 by construction: no clamping needed.
inline std::uint8_t luma(std::int32_t r, std::int32_t g, std::int32_t b) {
    return static_cast<std::uint8_t>(((16 << kShift) + kHalf + kYr * r + kYg * g + kYb * b) >>
                                     kShift);
}

} // namespace

Yuv bt709_limited(int r, int g, int b) {
    return {luma(r, g, b),
            static_cast<std::uint8_t>(((128 << kShift) + kHalf + kCbR * r + kCbG * g + kCbB * b) >>
                                      kShift),
            static_cast<std::uint8_t>(((128 << kShift) + kHalf + kCrR * r + kCrG * g + kCrB * b) >>
                                      kShift)};
}

namespace {

// The row loops work on 16 bits a sample with coefficients in 1/256, which compilers turn
// into vector code on any x86-64 (its 32-bit multiplies need SSE4.1): within a level of the
// exact conversion above.
constexpr int k8(double v) {
    return static_cast<int>(v * 256 + (v < 0 ? -0.5 : 0.5));
}
constexpr std::int16_t kY8r = k8(kLuma * kKr), kY8g = k8(kLuma * kKg), kY8b = k8(kLuma * kKb);
constexpr std::int16_t kCb8r = k8(kChroma * -kKr / (2 * (1 - kKb)));
constexpr std::int16_t kCb8g = k8(kChroma * -kKg / (2 * (1 - kKb)));
constexpr std::int16_t kCb8b = k8(kChroma * 0.5);
constexpr std::int16_t kCr8r = k8(kChroma * 0.5);
constexpr std::int16_t kCr8g = k8(kChroma * -kKg / (2 * (1 - kKr)));
constexpr std::int16_t kCr8b = k8(kChroma * -kKb / (2 * (1 - kKr)));

void split(const std::uint32_t* in, int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b) {
    for (int x = 0; x < n; ++x) {
        r[x] = static_cast<std::uint16_t>((in[x] >> 16) & 0xFF);
        g[x] = static_cast<std::uint16_t>((in[x] >> 8) & 0xFF);
        b[x] = static_cast<std::uint16_t>(in[x] & 0xFF);
    }
}

void luma_row(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, int n,
              std::uint8_t* out) {
    for (int x = 0; x < n; ++x) {
        // At most 255 * 220 + 128: inside 16 bits.
        auto sum = static_cast<std::uint16_t>(r[x] * kY8r + g[x] * kY8g + b[x] * kY8b + 128);
        out[x] = static_cast<std::uint8_t>(16 + (sum >> 8));
    }
}

// The mean of each 2 x 2 block of one component into `out`.
void mean_2x2(const std::uint16_t* upper, const std::uint16_t* lower, int half, std::int16_t* out) {
    for (int x = 0; x < half; ++x)
        out[x] = static_cast<std::int16_t>(
            (upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2);
}

void chroma_row(const std::int16_t* r, const std::int16_t* g, const std::int16_t* b, int n,
                std::int16_t cr_, std::int16_t cg, std::int16_t cb, std::uint8_t* out) {
    for (int x = 0; x < n; ++x) {
        // Within +-(112 * 255 + 128): inside 16 bits.
        auto sum = static_cast<std::int16_t>(r[x] * cr_ + g[x] * cg + b[x] * cb + 128);
        out[x] = static_cast<std::uint8_t>(128 + (sum >> 8));
    }
}

} // namespace

void xrgb_to_yuv420(const std::uint32_t* pixels, std::size_t pitch, int width, int height,
                    std::span<std::uint8_t> frame) {
    xrgb_rows_to_yuv420(pixels, pitch, width, height, 0, height, frame);
}

void xrgb_rows_to_yuv420(const std::uint32_t* rows, std::size_t pitch, int width, int height,
                         int first, int last, std::span<std::uint8_t> frame) {
    if (width < 2 || height < 2 || width % 2 || height % 2 || first % 2 || last % 2)
        throw std::invalid_argument("a 4:2:0 frame needs an even width and height");
    const std::size_t luma_size = static_cast<std::size_t>(width) * height;
    if (frame.size() < luma_size * 3 / 2) throw std::invalid_argument("frame buffer too small");
    std::uint8_t* y_plane = frame.data();
    std::uint8_t* cb_plane = y_plane + luma_size;
    std::uint8_t* cr_plane = cb_plane + luma_size / 4;
    const int half = width / 2;
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint16_t> components(6 * w); // r, g, b of two rows
    std::vector<std::int16_t> means(3 * w / 2);
    std::uint16_t* c = components.data();
    std::int16_t* m = means.data();
    for (int y = std::max(first, 0); y < std::min(last, height); y += 2) {
        const std::uint32_t* upper = rows + static_cast<std::size_t>(y - first) * pitch;
        split(upper, width, c, c + w, c + 2 * w);
        split(upper + pitch, width, c + 3 * w, c + 4 * w, c + 5 * w);
        std::uint8_t* y0 = y_plane + static_cast<std::size_t>(y) * w;
        luma_row(c, c + w, c + 2 * w, width, y0);
        luma_row(c + 3 * w, c + 4 * w, c + 5 * w, width, y0 + w);
        for (int k = 0; k < 3; ++k) mean_2x2(c + k * w, c + (3 + k) * w, half, m + k * half);
        const std::size_t at = static_cast<std::size_t>(y / 2) * half;
        chroma_row(m, m + half, m + 2 * half, half, kCb8r, kCb8g, kCb8b, cb_plane + at);
        chroma_row(m, m + half, m + 2 * half, half, kCr8r, kCr8g, kCr8b, cr_plane + at);
    }
}

} // namespace host::picture

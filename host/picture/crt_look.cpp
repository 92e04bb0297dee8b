#include "host/picture/crt_look.h"

#include <algorithm>
#include <cmath>

namespace host::picture {

namespace {

// The beam's profile across the lines, in line spacings: three neighbouring lines of the same
// level (mode 13h draws its rows twice; flat areas are the same anyway).
double beam(double distance, double light) {
    double sigma = 0.22 + 0.30 * light;
    double sum = 0;
    for (int n = -1; n <= 1; ++n) {
        double d = distance - n;
        sum += std::exp(-d * d / (2 * sigma * sigma));
    }
    return sum;
}

// The grille's dim stripes let more through as the light grows.
double dim_stripe(double light) {
    return 0.65 + 0.30 * light;
}

} // namespace

void CrtLook::prepare(int width, int height, int lines) {
    if (width == width_ && height == height_ && lines == lines_) return;
    width_ = width;
    height_ = height;
    lines_ = lines;
    class_.assign(static_cast<std::size_t>(std::max(height, 0)), 0);
    std::array<int, kRowClasses> rows_in_class{};
    for (int y = 0; y < height; ++y) {
        double t = (y + 0.5) * lines / height;
        int line = std::min(static_cast<int>(t), lines - 1);
        double offset = std::clamp(t - line, 0.0, 1.0); // 0.5 at the line's centre
        int c = std::min(static_cast<int>(offset * kRowClasses), kRowClasses - 1);
        class_[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(c);
        ++rows_in_class[static_cast<std::size_t>(c)];
    }
    double rows_per_line = lines > 0 ? static_cast<double>(height) / lines : 0;
    double depth = std::clamp(rows_per_line - 1.0, 0.0, 1.0);

    levels_.assign(kRowClasses, {});
    for (int level = 0; level < 256; ++level) {
        double light = std::pow(level / 255.0, kGamma);
        // Even out the profile over the rows this picture really has.
        double mean = 0;
        for (int c = 0; c < kRowClasses; ++c)
            mean += rows_in_class[static_cast<std::size_t>(c)] *
                    beam((c + 0.5) / kRowClasses - 0.5, light);
        mean = height > 0 ? mean / height : 1;
        double dim = dim_stripe(light);
        double stripe_mean = (1 + 2 * dim) / 3;
        for (int c = 0; c < kRowClasses; ++c) {
            double profile = beam((c + 0.5) / kRowClasses - 0.5, light) / mean;
            profile = 1 + depth * (profile - 1);
            for (int bright = 0; bright < 2; ++bright) {
                double stripe = (bright ? 1.0 : dim) / stripe_mean;
                double out = std::min(light * profile * stripe, 1.0);
                auto value =
                    static_cast<std::uint32_t>(std::lround(255.0 * std::pow(out, 1.0 / kGamma)));
                auto& tables = levels_[static_cast<std::size_t>(c)];
                for (int component = 0; component < 3; ++component) {
                    std::uint32_t placed = value << (16 - 8 * component);
                    if (component == 0) placed |= 0xFF000000u;
                    tables[static_cast<std::size_t>(256 * (3 * bright + component) + level)] =
                        placed;
                }
            }
        }
    }
}

std::uint8_t CrtLook::output_level(int row_class, bool bright, int level) const {
    const auto& tables = levels_[static_cast<std::size_t>(row_class)];
    // Red's table, whose value sits in bits 16 to 23.
    return static_cast<std::uint8_t>(
        tables[static_cast<std::size_t>(256 * (bright ? 3 : 0) + level)] >> 16);
}

void CrtLook::apply_row(const std::uint32_t* in, std::uint32_t* out, int y) const {
    const std::uint32_t* t = levels_[class_[static_cast<std::size_t>(y)]].data();
    const std::uint32_t *r = t, *g = t + 256, *b = t + 512;            // dim stripes
    const std::uint32_t *rb = t + 768, *gb = t + 1024, *bb = t + 1280; // bright ones
    auto pixel = [](std::uint32_t p, const std::uint32_t* red, const std::uint32_t* green,
                    const std::uint32_t* blue) {
        return red[(p >> 16) & 0xFF] | green[(p >> 8) & 0xFF] | blue[p & 0xFF];
    };
    int x = 0;
    for (; x + 3 <= width_; x += 3) {
        out[x] = pixel(in[x], rb, g, b);
        out[x + 1] = pixel(in[x + 1], r, gb, b);
        out[x + 2] = pixel(in[x + 2], r, g, bb);
    }
    if (x < width_) out[x] = pixel(in[x], rb, g, b);
    if (x + 1 < width_) out[x + 1] = pixel(in[x + 1], r, gb, b);
}

} // namespace host::picture

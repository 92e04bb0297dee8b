// The drawn picture against a plain reference: the share of each source pixel under an output
// pixel (sharp) or the pixel under its centre (integer, fit), black around the picture.
#include "host/picture/picture_drawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using host::picture::Look;
using host::picture::Scaling;

machine::Image noise(int w, int h, std::uint32_t seed) {
    machine::Image image;
    image.resize(w, h);
    for (auto& c : image.rgb)
        c = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return image;
}

// Which source pixels output pixel p of n covers, and how much of it each: the one under its
// centre for nearest (and for sharp when shrinking), else their shares by plain arithmetic.
std::vector<std::pair<int, double>> covered(bool sharp, int source, int n, int p) {
    if (!sharp || n < source) return {{(2 * p + 1) * source / (2 * n), 1.0}};
    double from = static_cast<double>(p) * source / n, to = (p + 1.0) * source / n;
    std::vector<std::pair<int, double>> shares;
    for (int s = static_cast<int>(from); s < std::min<double>(to, source); ++s)
        shares.emplace_back(s, (std::min<double>(to, s + 1) - std::max<double>(from, s)) /
                                   (to - from));
    return shares;
}

using Shares = std::vector<std::vector<std::pair<int, double>>>;

Shares axis_shares(bool sharp, int source, int n) {
    Shares shares;
    for (int p = 0; p < n; ++p) shares.push_back(covered(sharp, source, n, p));
    return shares;
}

// One component of output pixel (x, y), from the shares of its column and row.
double reference(const machine::Image& src, const Shares& columns, const Shares& rows, int x, int y,
                 int k) {
    double sum = 0;
    for (auto [sy, wy] : rows[static_cast<std::size_t>(y)])
        for (auto [sx, wx] : columns[static_cast<std::size_t>(x)])
            sum += wx * wy * src.rgb[(static_cast<std::size_t>(sy) * src.width + sx) * 3 + k];
    return sum;
}

struct Case {
    int source_width, source_height;
    Scaling scaling;
    int output_width, output_height;
};

} // namespace

TEST(PictureDrawer, DrawsWhatTheReferenceDraws) {
    const Case cases[] = {
        {320, 200, Scaling::Integer, 1000, 700}, {320, 200, Scaling::Fit, 1000, 700},
        {320, 200, Scaling::Sharp, 1000, 700},   {640, 400, Scaling::Sharp, 1280, 960},
        {640, 400, Scaling::Fit, 1280, 960},     {320, 200, Scaling::Sharp, 1280, 960},
        {320, 200, Scaling::Sharp, 1920, 1080},  {640, 400, Scaling::Sharp, 400, 300},
    };
    host::picture::PictureDrawer drawer; // one drawer for all: its tables follow each change
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_width << "x" << c.source_height << " "
                                        << host::picture::scaling_name(c.scaling) << " into "
                                        << c.output_width << "x" << c.output_height);
        machine::Image src = noise(c.source_width, c.source_height, 7);
        // Garbage in the output first: every pixel must be drawn.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(c.output_width) * c.output_height,
                                       0x12345678u);
        drawer.draw(src, Look{c.scaling, false}, out.data(),
                    static_cast<std::size_t>(c.output_width), c.output_width, c.output_height);
        host::picture::Rect r =
            host::picture::picture_rect(c.scaling, c.output_width, c.output_height);
        bool sharp = c.scaling == Scaling::Sharp;
        Shares columns = axis_shares(sharp, c.source_width, r.w);
        Shares rows = axis_shares(sharp, c.source_height, r.h);
        int worst = 0;
        for (int y = 0; y < c.output_height; ++y)
            for (int x = 0; x < c.output_width; ++x) {
                std::uint32_t p = out[static_cast<std::size_t>(y) * c.output_width + x];
                bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                if (!inside) {
                    ASSERT_EQ(p, 0xFF000000u) << "outside at " << x << "," << y;
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    double want = reference(src, columns, rows, x - r.x, y - r.y, k);
                    int got = static_cast<int>((p >> (16 - 8 * k)) & 0xFF);
                    worst =
                        std::max(worst, static_cast<int>(std::lround(std::abs(got - want) * 100)));
                }
            }
        // Two roundings (across, then down) for sharp; none for nearest.
        EXPECT_LE(worst, c.scaling == Scaling::Sharp ? 150 : 0) << "hundredths of a level";
    }
}

// Where the picture goes for each scaling, and how sharp scaling shares source pixels out.
#include "host/picture/axis_map.h"
#include "host/picture/scaling.h"
#include "host/picture/shader_textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using host::picture::Rect;
using host::picture::Scaling;

struct RectCase {
    Scaling scaling;
    int width, height;
    Rect expected;
};

} // namespace

TEST(PictureScaling, RectanglesForWindowSizes) {
    const RectCase cases[] = {
        // Whole multiples: every mode agrees.
        {Scaling::Integer, 1280, 960, {0, 0, 1280, 960}},
        {Scaling::Sharp, 1280, 960, {0, 0, 1280, 960}},
        {Scaling::Fit, 1280, 960, {0, 0, 1280, 960}},
        // The window the issue is about: integer leaves most of it black.
        {Scaling::Integer, 1000, 700, {180, 110, 640, 480}},
        {Scaling::Sharp, 1000, 700, {33, 0, 933, 700}},
        {Scaling::Fit, 1000, 700, {33, 0, 933, 700}},
        // Tall and wide windows, full HD.
        {Scaling::Integer, 1920, 1080, {320, 60, 1280, 960}},
        {Scaling::Sharp, 1920, 1080, {240, 0, 1440, 1080}},
        {Scaling::Fit, 800, 1000, {0, 200, 800, 600}},
        {Scaling::Integer, 800, 1000, {80, 260, 640, 480}},
        // Integer: the largest whole step, centred with borders; the height may decide.
        {Scaling::Integer, 640, 480, {0, 0, 640, 480}},
        {Scaling::Integer, 960, 720, {0, 0, 960, 720}},
        {Scaling::Integer, 1000, 800, {20, 40, 960, 720}},
        {Scaling::Integer, 2000, 500, {680, 10, 640, 480}},
        // Below one step of integer scaling.
        {Scaling::Integer, 300, 200, {17, 0, 266, 200}},
        {Scaling::Integer, 300, 400, {0, 87, 300, 225}},
        {Scaling::Integer, 400, 200, {67, 0, 266, 200}},
        {Scaling::Integer, 0, 0, {0, 0, 0, 0}},
        {Scaling::Sharp, -5, 100, {0, 50, 0, 0}},
    };
    for (const RectCase& c : cases)
        EXPECT_EQ(host::picture::picture_rect(c.scaling, c.width, c.height), c.expected)
            << host::picture::scaling_name(c.scaling) << " " << c.width << "x" << c.height;
}

TEST(PictureScaling, NamesRoundTripAndTheKeyCyclesThroughAll) {
    Scaling s = Scaling::Integer;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(host::picture::parse_scaling(host::picture::scaling_name(s)), s);
        s = host::picture::next_scaling(s);
    }
    EXPECT_EQ(s, Scaling::Integer);
    EXPECT_FALSE(host::picture::parse_scaling("Sharp"));
    EXPECT_FALSE(host::picture::parse_scaling(""));
}

// How many output pixels each source pixel fills in all.
std::vector<double> thickness(const std::vector<host::picture::AxisSample>& map, int source) {
    std::vector<double> t(static_cast<std::size_t>(source), 0.0);
    for (const auto& s : map) {
        t[static_cast<std::size_t>(s.first)] += (256 - s.weight) / 256.0;
        t[static_cast<std::size_t>(s.second)] += s.weight / 256.0;
    }
    return t;
}

TEST(PictureScaling, SharpRowsAreAllAsThickAndOnlySeamsBlend) {
    struct Case {
        int source, output;
    };
    // Text rows into 960 and 700, mode 13h rows into 1080 and 480, columns into 933.
    const Case cases[] = {{400, 960}, {400, 700}, {200, 1080}, {200, 480},
                          {320, 933}, {640, 933}, {320, 1280}, {200, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " into " << c.output);
        auto map = host::picture::coverage_axis(c.source, c.output);
        ASSERT_EQ(map.size(), static_cast<std::size_t>(c.output));
        double ratio = static_cast<double>(c.output) / c.source;
        std::vector<double> t = thickness(map, c.source);
        for (int i = 0; i < c.source; ++i)
            EXPECT_NEAR(t[static_cast<std::size_t>(i)], ratio, 2.0 / 256) << "source pixel " << i;
        int blended = 0, previous_second = 0;
        for (const auto& s : map) {
            EXPECT_TRUE(s.second == s.first || s.second == s.first + 1);
            EXPECT_GE(s.first, previous_second); // in order, nothing skipped back
            previous_second = s.second;
            if (s.weight) ++blended;
        }
        // At most one blended pixel per seam, none when the factor is whole.
        EXPECT_LE(blended, c.source - 1);
        if (c.output % c.source == 0) {
            EXPECT_EQ(blended, 0);
        }
    }
}

TEST(PictureScaling, NearestRowsAlternateInThickness) {
    // What fit does to text: 400 rows into 960 are 2 or 3 rows high.
    auto t = thickness(host::picture::nearest_axis(400, 960), 400);
    double thinnest = *std::min_element(t.begin(), t.end());
    double thickest = *std::max_element(t.begin(), t.end());
    EXPECT_EQ(thinnest, 2.0);
    EXPECT_EQ(thickest, 3.0);
    // Shrinking, sharp is nearest too.
    auto shrunk = host::picture::coverage_axis(640, 320);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(shrunk[static_cast<std::size_t>(x)].first, 2 * x + 1);
        EXPECT_EQ(shrunk[static_cast<std::size_t>(x)].weight, 0);
    }
}

// The page's shader reads the axes from textures: each texel gives back its sample, past
// the first byte of a source position and at every weight.
TEST(PictureScaling, AxisTexturesHoldTheMaps) {
    struct Case {
        Scaling scaling;
        int source, output;
    };
    const Case cases[] = {{Scaling::Sharp, 640, 2532},
                          {Scaling::Sharp, 400, 700},
                          {Scaling::Sharp, 640, 320},
                          {Scaling::Fit, 320, 1001},
                          {Scaling::Integer, 200, 960}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << host::picture::scaling_name(c.scaling) << " " << c.source
                                        << " into " << c.output);
        auto map = host::picture::axis_for(c.scaling, c.source, c.output);
        auto t = host::picture::axis_texture(c.scaling, c.source, c.output);
        ASSERT_EQ(t.width, host::picture::kTextureRow);
        ASSERT_GE(t.width * t.height, c.output);
        ASSERT_EQ(t.texels.size(), static_cast<std::size_t>(4 * t.width * t.height));
        for (std::size_t p = 0; p < map.size(); ++p) {
            const std::uint8_t* texel = &t.texels[4 * p];
            int first = texel[0] + 256 * texel[1];
            EXPECT_EQ(first, map[p].first) << "pixel " << p;
            EXPECT_EQ(first + texel[2], map[p].second) << "pixel " << p;
            EXPECT_EQ(texel[3], map[p].weight) << "pixel " << p;
        }
    }
}

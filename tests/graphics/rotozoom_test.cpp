#include "graphics/rotozoom.h"
#include "tests/graphics/fixture.h"

#include <random>
#include <vector>

namespace {

// The mapping computed afresh for every pixel, as written.
void reference(const std::vector<std::uint8_t>& src, std::vector<std::uint8_t>& dst,
               std::uint8_t angle, std::int16_t zoom, int first_column = 0, int end_column = 320) {
    std::int32_t c = cos_table[angle], s = sin_table[angle];
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            std::int32_t u = x - 160, v = y - 100;
            std::int32_t A = static_cast<std::int16_t>(u * s) * std::int32_t{zoom} +
                             static_cast<std::int16_t>(v * c) * std::int32_t{zoom};
            std::int32_t sy = (A >> 14) + 100;
            if (sy < 0 || sy > 199) continue;
            std::int32_t B = static_cast<std::int16_t>(u * c) * std::int32_t{zoom} -
                             static_cast<std::int16_t>(v * s) * std::int32_t{zoom};
            std::int32_t sx = (B >> 14) + 160;
            if (sx < first_column || sx >= end_column) continue;
            dst[y * 320 + x] = src[sy * 320 + sx];
        }
}

} // namespace

struct Rotozoom : PagesFixture {
    void SetUp() override {
        make_trig_tables();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                at(a, x, y) = static_cast<std::uint8_t>(x * 7 + y * 13 + 1);
    }
};

TEST_F(Rotozoom, MatchesTheDirectFormulaOverAnglesAndZooms) {
    std::vector<std::uint8_t> src(bytes(a).begin(), bytes(a).end());
    const std::int16_t zooms[] = {128,   0,     1,    -1,     64,     256,  25000,
                                  24749, 20865, -128, -32647, -25408, 32528};
    std::mt19937 rng(3);
    // The whole page, the rotating picture's columns, a single column and none.
    const std::int16_t columns[][2] = {{0, 320}, {80, 238}, {319, 320}, {5, 5}};
    for (std::int16_t zoom : zooms) {
        for (int n = 0; n < 6; ++n) {
            auto angle = static_cast<std::uint8_t>(n == 0 ? 0 : rng());
            for (auto [first, end] : columns) {
                std::vector<std::uint8_t> expected(64000, 77);
                fill(b, 77);
                reference(src, expected, angle, zoom, first, end);
                rotozoom(a, b, angle, zoom, first, end);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), bytes(b).begin()))
                    << "angle " << int(angle) << " zoom " << zoom << " columns " << first;
            }
        }
    }
}

TEST_F(Rotozoom, EdgeCases) {
    fill(b, 0);
    rotozoom(a, b, 0, 128);
    EXPECT_TRUE(std::equal(bytes(a).begin(), bytes(a).end(), bytes(b).begin())) << "an exact copy";

    fill(b, 0);
    rotozoom(a, b, 128, 128);
    EXPECT_EQ(at(b, 1, 1), at(a, 319, 199));
    EXPECT_EQ(at(b, 319, 199), at(a, 1, 1));
    EXPECT_EQ(at(b, 0, 50), 0) << "column 0 would need source column 320";

    fill(b, 0);
    rotozoom(a, b, 64, 128);
    EXPECT_EQ(at(b, 60, 0), at(a, 260, 0));
    EXPECT_EQ(at(b, 100, 50), at(a, 210, 40));
    EXPECT_EQ(at(b, 59, 50), 0);
    EXPECT_EQ(at(b, 260, 50), 0);

    fill(b, 0);
    rotozoom(a, b, 0, 256);
    EXPECT_EQ(at(b, 100, 60), at(a, 40, 20));
    EXPECT_EQ(at(b, 79, 60), 0);

    rotozoom(a, b, 37, 0);
    for (auto v : bytes(b)) ASSERT_EQ(v, at(a, 160, 100));

    std::vector<std::uint8_t> half(64000);
    fill(b, 0);
    rotozoom(a, b, 128, 128);
    std::copy(bytes(b).begin(), bytes(b).end(), half.begin());
    fill(b, 0);
    rotozoom(a, b, 0, -128);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), bytes(b).begin()));
}

#include "graphics/smooth.h"
#include "tests/graphics/fixture.h"

#include <random>
#include <vector>

namespace {

// The filter as written: one pixel after the other, 0 outside the page.
void reference(std::vector<std::uint8_t>& page, int start, int count, unsigned decay, int dest) {
    auto px = [&](int o) -> unsigned { return o >= 0 && o < 64000 ? page[o] : 0; };
    for (int p = start; p < start + count; ++p) {
        unsigned sum = px(p - 1) + px(p + 1) + px(p - 320) + px(p + 320);
        if (sum >= decay) sum -= decay;
        if (p + dest >= 0 && p + dest < 64000) page[p + dest] = static_cast<std::uint8_t>(sum / 4);
    }
}

struct Pattern {
    int start, count, decay, dest;
};

// Every way the scenes call it.
constexpr Pattern kPatterns[] = {
    {320, 63680, 0, 0},
    {320, 32000, 0, -320},
    {32000, 32000, 8, -320},
    {320, 63360, 0, 0},
    {320, 63360, 0, 4},
    {320, 63360, 4, 0},
    {0, 64000, 0, 0},
    {320, 63360, 0, 320},
    {16000, 25600, 0, -320},
    // Results four on at an odd start, with a decay.
    {700, 40001, 3, 4},
    // In place at odd starts and lengths, with small, large and impossible decays.
    {321, 6001, 8, 0},
    {5, 63000, 1, 0},
    {700, 50007, 800, 0},
    {63000, 999, 3, 0},
};

} // namespace

using Smooth = PagesFixture;

TEST_F(Smooth, EveryCallPatternMatchesThePixelByPixelFilterOnRandomPages) {
    std::mt19937 rng(7);
    for (const Pattern& pat : kPatterns) {
        for (int round = 0; round < 2; ++round) {
            std::vector<std::uint8_t> expected(64000);
            for (auto& v : expected) v = static_cast<std::uint8_t>(round ? rng() % 4 : rng());
            std::copy(expected.begin(), expected.end(), bytes(a).begin());
            reference(expected, pat.start, pat.count, pat.decay, pat.dest);
            smooth_span(a, static_cast<std::uint16_t>(pat.start),
                        static_cast<std::uint16_t>(pat.count),
                        static_cast<std::uint16_t>(pat.decay), static_cast<std::int16_t>(pat.dest));
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), bytes(a).begin()))
                << "start " << pat.start << " count " << pat.count << " dest " << pat.dest;
        }
    }
}

TEST_F(Smooth, SinglePixelInPlaceAndMovedUp) {
    fill(a, 0);
    at(a, 100, 100) = 64;
    smooth_span(a, 320, 63360, 0, -320);
    EXPECT_EQ(at(a, 99, 99), 16);
    EXPECT_EQ(at(a, 101, 99), 16);
    EXPECT_EQ(at(a, 100, 98), 16);
    EXPECT_EQ(at(a, 100, 100), 16);
    EXPECT_EQ(at(a, 100, 99), 0);

    fill(a, 0);
    at(a, 100, 100) = 64;
    smooth_span(a, 320, 63360, 0, 0);
    struct {
        int dx, dy, v;
    } expect[] = {{0, -1, 16}, {-1, 0, 16}, {0, 0, 8}, {1, -1, 4}, {-1, 1, 4}, {1, 0, 3},
                  {0, 1, 3},   {2, -1, 1},  {2, 0, 1}, {1, 1, 1},  {-1, 2, 1}, {0, 2, 1}};
    int lit = 0;
    for (auto e : expect) EXPECT_EQ(at(a, 100 + e.dx, 100 + e.dy), e.v) << e.dx << "," << e.dy;
    for (auto v : bytes(a)) lit += v != 0;
    EXPECT_EQ(lit, 12);
}

TEST_F(Smooth, DecayTruncationAndTheFullSum) {
    struct {
        std::uint8_t fill;
        std::uint16_t decay;
        std::uint8_t result;
    } cases[] = {{1, 8, 1}, {2, 8, 0}, {3, 8, 1}, {255, 0, 255}, {9, 0, 9}};
    for (auto c : cases) {
        fill(a, c.fill);
        smooth_span(a, 32000, 320, c.decay, -320); // reads only untouched pixels
        EXPECT_EQ(at(a, 160, 99), c.result) << int(c.fill) << " decay " << c.decay;
    }
    fill(a, 0);
    at(a, 9, 10) = 1; // left
    at(a, 11, 10) = 1;
    at(a, 10, 9) = 1; // neighbours 1, 1, 1, 0 truncate to 0
    smooth_span(a, 10 * 320 + 10, 1, 0, 0);
    EXPECT_EQ(at(a, 10, 10), 0);
}

TEST_F(Smooth, LeftNeighbourOfColumnZeroIsTheRowAbove) {
    fill(a, 0);
    at(a, 319, 4) = 200;
    smooth_span(a, 5 * 320, 1, 0, 0);
    EXPECT_EQ(at(a, 0, 5), 50);
}

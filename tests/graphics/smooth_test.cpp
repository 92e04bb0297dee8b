#include "graphics/smooth.h"
#include "tests/graphics/fixture.h"

#include <random>

namespace {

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
    // Moved a row either way at odd starts and lengths, with small and impossible decays.
    {333, 40007, 5, 320},
    {16001, 25603, 40000, -320},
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

// Dense pages, pages of small values, and dark pages with a few lit pixels and short streaks,
// where whole blocks are passed over.
TEST_F(Smooth, EveryCallPatternMatchesThePixelByPixelFilter) {
    std::mt19937 rng(7);
    for (const Pattern& pat : kPatterns) {
        for (int round = 0; round < 3; ++round) {
            auto page = bytes(a);
            for (auto& v : page) {
                auto r = static_cast<unsigned>(rng());
                v = static_cast<std::uint8_t>(round == 0 ? r : round == 1 ? r % 4 : 0);
            }
            if (round == 2) {
                for (int lit = 0; lit < 300; ++lit) {
                    auto at = rng() % 64000;
                    auto run = 1 + rng() % 20;
                    for (unsigned i = 0; i < run && at + i < 64000; ++i)
                        page[at + i] = static_cast<std::uint8_t>(1 + rng() % 255);
                }
            }
            std::copy(page.begin(), page.end(), bytes(b).begin());
            auto start = static_cast<std::uint16_t>(pat.start);
            auto count = static_cast<std::uint16_t>(pat.count);
            auto decay = static_cast<std::uint16_t>(pat.decay);
            auto dest = static_cast<std::int16_t>(pat.dest);
            smooth_span_plain(b, start, count, decay, dest);
            smooth_span(a, start, count, decay, dest);
            ASSERT_TRUE(std::equal(page.begin(), page.end(), bytes(b).begin()))
                << "start " << pat.start << " count " << pat.count << " dest " << pat.dest
                << " round " << round;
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

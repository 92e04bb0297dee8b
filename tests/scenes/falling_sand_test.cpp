#include "graphics/rotozoom.h"
#include "scenes/falling_sand.h"
#include "scenes/scenes.h"
#include "tests/scenes/late_scenes_fixture.h"

#include <algorithm>

namespace {

// A grain on a prepared page1, with the numbers it will draw chosen.
struct GrainRule : LateSceneFixture {
    GrainRule() {
        clear_page(page1);
        clear_page(page2);
    }
    void block(int x, int y) { at(page1, x, y) = 1; }
    // The next draws advance the state to `next` and on from there.
    void draws_from(std::uint32_t next) { random_state = state_before(next); }
    // The state after k draws from the current one.
    std::uint32_t state_after(int k) const {
        std::uint32_t s = random_state;
        for (int i = 0; i < k; ++i) s = s * 134775813u + 1u;
        return s;
    }
};

constexpr std::uint32_t kThird0 = 0x10000000; // random_below(3) = 0
constexpr std::uint32_t kThird1 = 0x60000000; // random_below(3) = 1
constexpr std::uint32_t kThird2 = 0xC0000000; // random_below(3) = 2
constexpr std::uint32_t kAllow = 0x80000000;  // random_below(100) = 50; random_below(320) = 160

struct Case {
    const char* what;
    Grain from;
    std::vector<std::pair<int, int>> blocked;
    std::uint32_t next;
    Grain to; // x = 160 after a rest, from random_below(320) = 160
    int draws;
    bool rests = false; // page1 gets a white pixel at `from`
};

} // namespace

TEST_F(GrainRule, TriesFallDriftSlidesAndRestInThisOrder) {
    const Case cases[] = {
        {"bottom row, whatever is there", {5, 199}, {{5, 199}}, kAllow, {160, 0}, 1, true},
        {"falls straight", {10, 50}, {}, kThird0, {10, 51}, 1},
        {"falls and drifts left", {10, 50}, {}, kThird1, {9, 51}, 1},
        {"falls and drifts right", {10, 50}, {}, kThird2, {11, 51}, 1},
        {"drift tested on the new row", {10, 50}, {{9, 51}}, kThird1, {10, 51}, 1},
        {"the old row does not matter", {10, 50}, {{9, 50}, {11, 50}}, kThird2, {11, 51}, 1},
        {"no drift left of column 0", {0, 50}, {}, kThird1, {0, 51}, 1},
        {"no drift right of column 319", {319, 50}, {}, kThird2, {319, 51}, 1},
        {"slides right", {10, 50}, {{10, 51}}, kAllow, {11, 51}, 1},
        {"slides left when right is taken", {10, 50}, {{10, 51}, {11, 51}}, kAllow, {9, 51}, 1},
        {"rests when all three are taken",
         {10, 50},
         {{10, 51}, {11, 51}, {9, 51}},
         kAllow,
         {160, 0},
         1,
         true},
        {"rests in row 0 on a full pile",
         {10, 0},
         {{10, 1}, {11, 1}, {9, 1}},
         kAllow,
         {160, 0},
         1,
         true},
        // Column 319's right neighbour by offset is column 0 of the next row, which is free.
        {"column 319 never slides right",
         {319, 50},
         {{319, 51}, {318, 51}},
         kAllow,
         {160, 0},
         1,
         true},
        {"column 319 slides left", {319, 50}, {{319, 51}}, kAllow, {318, 51}, 1},
        // Column 0's left neighbour by offset is column 319 of the row above, which is free.
        {"column 0 never slides left", {0, 50}, {{0, 51}, {1, 51}}, kAllow, {160, 0}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_page(page1);
        clear_page(page2);
        for (auto [x, y] : c.blocked) block(x, y);
        draws_from(c.next);
        std::uint32_t expected_state = state_after(c.draws);
        Grain g = c.from;
        update_grain(g);
        EXPECT_EQ(g.x, c.to.x);
        EXPECT_EQ(g.y, c.to.y);
        EXPECT_EQ(random_state, expected_state) << "numbers drawn";
        EXPECT_EQ(at(page2, c.from.x, c.from.y), 255) << "drawn where it was";
        EXPECT_EQ(std::count(bytes(page2).begin(), bytes(page2).end(), 255), 1);
        EXPECT_EQ(at(page1, c.from.x, c.from.y), c.rests ? 255 : (c.from.y == 199 ? 1 : 0));
    }
}

// The first generator state from which the next two random_below(100) come out refused or not.
std::uint32_t state_for_slides(bool first_refused, bool second_refused) {
    for (std::uint32_t t = 0;; ++t) {
        std::uint32_t n1 = t * 134775813u + 1u, n2 = n1 * 134775813u + 1u;
        bool r1 = (std::uint64_t{n1} * 100 >> 32) == 0, r2 = (std::uint64_t{n2} * 100 >> 32) == 0;
        if (r1 == first_refused && r2 == second_refused) return t;
    }
}

TEST_F(GrainRule, ARefusedSlideRightTriesTheLeftWithAnotherDraw) {
    struct Slides {
        bool first_refused, second_refused;
        Grain to;
        int draws;
    } cases[] = {
        {true, false, {9, 51}, 2}, // right refused, left taken
        {true, true, {160, 0}, 3}, // both refused: rests, and the new grain takes a third draw
    };
    for (const Slides& c : cases) {
        clear_page(page1);
        block(10, 51);
        random_state = state_for_slides(c.first_refused, c.second_refused);
        std::uint32_t expected_state = state_after(c.draws);
        Grain g{10, 50};
        update_grain(g);
        EXPECT_EQ(g.y, c.to.y);
        if (c.to.y != 0) {
            EXPECT_EQ(g.x, c.to.x);
        }
        EXPECT_EQ(random_state, expected_state);
        EXPECT_EQ(at(page1, 10, 50), c.to.y == 0 ? 255 : 0);
    }
}

using FallingSandScene = LateSceneFixture;

TEST_F(FallingSandScene, RainsOnTheLogoThenSpinsAwayPastTheZoomWrap) {
    ScreenCapture capture({256 + 1});
    EXPECT_EQ(run(falling_sand_scene, &capture), 256u + 2851 + 201);

    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ(target_palette[3 * i], i);
        EXPECT_EQ(target_palette[3 * i + 1], 0);
        EXPECT_EQ(target_palette[3 * i + 2], 0);
    }
    EXPECT_EQ(target_palette[765] & target_palette[766] & target_palette[767], 255);
    EXPECT_EQ(palette, target_palette) << "no fade-out";

    // The still picture before the rain: the cut logo (110 to 254) and the sharp sub-title.
    const PageBytes& still = capture.at(257);
    EXPECT_TRUE(std::none_of(still.begin(), still.end(), [](auto v) { return v > 0 && v < 110; }));
    EXPECT_TRUE(std::none_of(still.begin(), still.end(), [](auto v) { return v == 255; }));
    EXPECT_GT(std::count(still.begin() + 131 * 320, still.begin() + 145 * 320, 254), 200);

    // The last step passes k * k + 128 = 40128 as -25408, which is zoom 25408 a half turn on.
    EXPECT_EQ(copy_of(screen), copy_of(page1));
    Page check = heap_alloc(kPageBytes);
    clear_page(check);
    rotozoom(page2, check, 200 + 128 - 256, 25408);
    EXPECT_EQ(copy_of(check), copy_of(page1));
    // page2 holds the last rain frame: the bottom row is covered with sand.
    EXPECT_EQ(std::count(bytes(page2).begin() + 199 * 320, bytes(page2).end(), 255), 320);
}

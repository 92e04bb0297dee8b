#include "graphics/smooth.h"
#include "scenes/credits.h"
#include "scenes/scenes.h"
#include "tests/scenes/scene_fixture.h"

#include <algorithm>
#include <string>

using namespace scene_test;

namespace {

std::uint8_t angle_at(const FloatingLetter& r, int t) {
    return static_cast<std::uint8_t>(r.phase + r.speed * t);
}

// The letters whose y lies within 3 of row, read left to right, with their first and last x.
struct Row {
    std::string letters;
    int first_x = 0, last_x = 0;
};
Row row_near(int row, int t) {
    std::vector<std::pair<int, char>> found;
    for (const FloatingLetter& r : floating_letters) {
        LetterPosition p = letter_position(r, angle_at(r, t));
        if (std::abs(p.y - row) <= 3) found.push_back({p.x, r.letter});
    }
    std::sort(found.begin(), found.end());
    Row result;
    for (auto [x, c] : found) result.letters += c;
    if (!found.empty()) result = {result.letters, found.front().first, found.back().first};
    return result;
}

class Credits : public SceneTest {
  protected:
    Credits() : scratch(heap_alloc(kPageBytes)) {}

    // The letters at frame t, drawn and softened as the primitives do it.
    Picture letters_at(int t) {
        fill(scratch, 0);
        for (const FloatingLetter& r : floating_letters) {
            LetterPosition p = letter_position(r, angle_at(r, t));
            draw_text(scratch, p.x, p.y, std::string(1, r.letter), 255, 5, 5);
        }
        smooth_span(scratch, 320, 63360, 0, 0);
        return picture(scratch);
    }

    Page scratch;
};

} // namespace

TEST(FloatingLetters, PlacedOnTheirCirclesWithShiftsTowardMinusInfinity) {
    make_trig_tables();
    // Record 1 at angle 55: -1680 >> 7 = -14 and -7500 >> 7 = -59.
    LetterPosition u = letter_position(floating_letters[0], 55);
    EXPECT_EQ(u.x, 106);
    EXPECT_EQ(u.y, 1);
    LetterPosition z = letter_position(floating_letters[1], 0);
    EXPECT_EQ(z.x, 150);
    EXPECT_EQ(z.y, 0);
    EXPECT_EQ(angle_at(floating_letters[3], 127), 43) << "negative speeds turn backwards";

    struct Case {
        int t, row;
        std::string letters;
        int first_x, last_x;
    } cases[] = {
        {0, 0, "UZ", 106, 150},     {0, 59, "SUP", 85, 170},    {0, 120, "PIX", 84, 174},
        {127, 0, "ZUPIP", 50, 224}, {127, 118, "SUX", 92, 176},
    };
    for (const Case& c : cases) {
        Row r = row_near(c.row, c.t);
        EXPECT_EQ(r.letters, c.letters) << "t " << c.t << " row " << c.row;
        EXPECT_EQ(r.first_x, c.first_x) << c.letters;
        EXPECT_EQ(r.last_x, c.last_x) << c.letters;
    }
}

TEST_F(Credits, GlowingCreditsThenFloatingLettersThenSmear) {
    capture_at({1, 257, 513, 769, 770, 897, 996, 997, 998});
    credits_scene();
    EXPECT_EQ(m.retraces_observed(), 1096u) << "three fades, 128 frames, 100 held, 100 smeared";
    EXPECT_EQ(random_state, 0u) << "the scene draws no random numbers";

    fill(scratch, 0);
    draw_text(scratch, 30, 30, "Ozkarel", 255, 1, 2);
    draw_text(scratch, 90, 30, "\"Quimbo\"", 255, 2, 2);
    draw_text(scratch, 220, 30, "Blimwax", 255, 1, 2);
    draw_text(scratch, 25, 70, "presente...", 255, 3, 3);
    draw_text(scratch, 70, 130, "ze globz demo avek...", 255, 1, 2);
    smooth_span(scratch, 320, 63360, 0, 0);
    EXPECT_EQ(shown[1].screen, picture(scratch)) << "the credits as they fade in";
    EXPECT_EQ(shown[257].screen, picture(scratch)) << "and out, with no hold between";

    Picture still = letters_at(0);
    EXPECT_EQ(shown[513].screen, still);
    EXPECT_EQ(shown[769].screen, still);
    EXPECT_EQ(shown[770].screen, still) << "the motion starts without a jump";
    Picture last = letters_at(127);
    EXPECT_EQ(shown[897].screen, last);
    EXPECT_EQ(shown[997].screen, last) << "held for 100 frames";

    // Each smear pass blurs in place with every result four pixels to the right.
    smooth_span(scratch, 320, 63360, 0, 4);
    EXPECT_EQ(shown[998].screen, picture(scratch));
    EXPECT_EQ(picture(screen), picture(page2));

    std::array<std::uint8_t, 768> green{};
    for (int i = 0; i < 256; ++i) green[3 * i + 1] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(palette, green);
    EXPECT_EQ(target_palette, green);
    EXPECT_EQ(dac()[3 * 255 + 1], 63);
    EXPECT_EQ(shown[513].dac[3 * 255 + 1], 0) << "the letters fade in from black";
}

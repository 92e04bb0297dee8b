/*
 * Checks where the floating letters are placed and then runs the whole credits scene, comparing
 * what it showed at chosen retraces. The expected pictures are built in a scratch page with the
 * same text and smoothing primitives, so a difference points to the scene's coordinates, order or
 * timing. Captures have to be requested before the scene runs, and scratch carries the latest
 * picture from one step to the next.
 */
#include "graphics/smooth.h"
#include "scenes/credits.h"
#include "scenes/scenes.h"
#include "tests/scenes/scene_fixture.h"

#include <string>

using namespace scene_test;

namespace {

std::uint8_t angle_at(const FloatingLetter& r, int t) {
    // The cast keeps the angle modulo 256, so a sum of -3 becomes 253 and turning past 255 carries
    // on from 0.
    return static_cast<std::uint8_t>(r.phase + r.speed * t);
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
    // Rounding toward zero would turn -13.1 and -58.6 into -13 and -58 and give (107, 2).
    EXPECT_EQ(u.x, 106);
    EXPECT_EQ(u.y, 1);
    LetterPosition z = letter_position(floating_letters[1], 0);
    EXPECT_EQ(z.x, 150);
    EXPECT_EQ(z.y, 0);
    EXPECT_EQ(angle_at(floating_letters[3], 127), 43) << "negative speeds turn backwards";

    // Three short rows at first, ZUPIP over SUX at the end.
    struct Case {
        int t;
        std::array<LetterPosition, 8> at;
    } cases[] = {
        {0,
         {{{106, 1}, {150, 0}, {85, 59}, {127, 59}, {170, 59}, {84, 121}, {128, 120}, {174, 119}}}},
        {127,
         {{{134, 118}, {50, 1}, {92, 118}, {93, 0}, {224, 0}, {136, 0}, {180, -1}, {176, 119}}}},
    };
    // Record 7 ends at y = -1, just above the page, so positions have to stay signed.
    for (const Case& c : cases) {
        for (int i = 0; i < 8; ++i) {
            LetterPosition p =
                letter_position(floating_letters[i], angle_at(floating_letters[i], c.t));
            EXPECT_EQ(p.x, c.at[i].x) << "t " << c.t << " record " << i + 1;
            EXPECT_EQ(p.y, c.at[i].y) << "t " << c.t << " record " << i + 1;
        }
    }
    std::string letters;
    for (const FloatingLetter& r : floating_letters) letters += r.letter;
    EXPECT_EQ(letters, "UZSUPPIX");
}

TEST_F(Credits, GlowingCreditsThenFloatingLettersThenSmear) {
    // A picture copied after one retrace is first seen at the next. The three fades of 256
    // retraces start at 1, 257 and 513, letter frame t is seen at 770 + t, and the first smear
    // pass at 998.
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
    // Frame 127 has to be the last one built here, because scratch still holds it when the smear
    // pass below is applied.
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
    // The DAC keeps six bits per component, so 255 is stored as 255 >> 2 = 63.
    EXPECT_EQ(dac()[3 * 255 + 1], 63);
    EXPECT_EQ(shown[513].dac[3 * 255 + 1], 0) << "the letters fade in from black";
}

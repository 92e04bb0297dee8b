#include "scenes/greetings.h"
#include "scenes/scenes.h"
#include "tests/scenes/late_scenes_fixture.h"

#include <algorithm>
#include <string>

namespace {

using GreetingsScene = LateSceneFixture;

std::string text_of(const GreetingSlot& slot) {
    return {reinterpret_cast<const char*>(slot.data() + 1), slot[0]};
}

struct Box {
    int left = 320, right = -1, top = 200, bottom = -1;
};

// Where the picture brightened: the fresh word, not the dimmed remains of the earlier ones.
Box brightened(const PageBytes& before, const PageBytes& after) {
    Box box;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (after[y * 320 + x] < before[y * 320 + x] + 64) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

} // namespace

TEST(GreetingWords, EightByteSlotsOfCodePage437) {
    const char* texts[] = {"THANKZ", "FOR",    "WATCH'n", "...",    "GREETZ:",
                           "ZuPip",  "Morvic", "Tesk",    "Wandro", "V\x82zo"};
    for (std::size_t w = 0; w < 10; ++w) {
        const GreetingSlot& slot = greeting_words[w];
        EXPECT_EQ(text_of(slot), texts[w]) << "entry " << w + 1;
        EXPECT_TRUE(
            std::all_of(slot.begin() + 1 + slot[0], slot.end(), [](auto b) { return b == 0; }));
    }
    EXPECT_EQ(greeting_words[9][2], 0x82) << "one byte, not UTF-8";
}

TEST_F(GreetingsScene, WordsAlternateBetweenTopLeftAndLowerCentredOnColumn200) {
    // Word w (from 0) is copied after retrace 141 w + 1, so it is on the screen at the next;
    // at 141 w + 1 the screen still shows the page as the word found it.
    std::vector<std::uint64_t> wanted;
    for (std::uint64_t w = 0; w < 10; ++w) wanted.insert(wanted.end(), {141 * w + 1, 141 * w + 2});
    ScreenCapture capture(wanted);
    auto word_box = [&](std::uint64_t w) {
        return brightened(capture.at(141 * w + 1), capture.at(141 * w + 2));
    };
    for (int k = 0; k < 768; ++k) target_palette[k] = 3;
    clear_page(page1);
    at(page1, 7, 7) = 7;
    auto page1_before = copy_of(page1);

    EXPECT_EQ(run(greetings_scene, &capture), 1410u);

    constexpr int blur = 2; // the softening brightens a pixel or two beyond the cells
    for (std::size_t w = 0; w < 10; ++w) {
        int length = greeting_words[w][0];
        Box box = word_box(w);
        SCOPED_TRACE("entry " + std::to_string(w + 1));
        ASSERT_GE(box.right, 0) << "nothing drawn";
        if (w % 2 == 0) {
            // Upper: cells from column 11 to 10 + 40 length (290 for the 7-letter words, which
            // would wrap into the next row at the lower place), rows 1 to 70.
            EXPECT_GE(box.left, 11 - blur);
            EXPECT_LE(box.right, 10 + 40 * length + blur);
            EXPECT_GT(box.right, 10 + 40 * length - 40) << "the last letter is there";
            EXPECT_GE(box.top, 1 - blur);
            EXPECT_LE(box.bottom, 70 + blur);
        } else {
            // Lower: centred on column 200, cells from row 131 down past the page.
            EXPECT_GE(box.left, 201 - 20 * length - blur);
            EXPECT_LE(box.right, 200 + 20 * length + blur);
            EXPECT_NEAR((box.left + box.right) / 2.0, 200, 12);
            EXPECT_GE(box.top, 131 - blur);
            EXPECT_LE(box.bottom, 199);
        }
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(palette[3 * i], i);
        EXPECT_EQ(palette[3 * i + 1], i / 2);
        EXPECT_EQ(palette[3 * i + 2], 0);
    }
    EXPECT_EQ(copy_of(screen), copy_of(page2));
    // Row 199 lies outside the filtered rows: what the lower words set there stays at 255.
    auto bottom = bytes(page2).subspan(199 * 320, 320);
    EXPECT_GT(std::count(bottom.begin(), bottom.end(), 255), 0);
    EXPECT_EQ(copy_of(page1), page1_before);
    EXPECT_TRUE(
        std::all_of(target_palette.begin(), target_palette.end(), [](auto v) { return v == 3; }));
}

TEST_F(GreetingsScene, TheScreenKeepsThePreviousFrameUntilTheFirstWordIsShown) {
    at(screen, 160, 100) = 200;
    ScreenCapture capture({1});
    // Only up to the first word: stop the scene at its first retrace by ending the program.
    struct StopAtFirst : machine::DisplayObserver {
        void retrace_observed(const machine::Machine&, std::uint64_t) override {
            throw machine::ProgramEnd{0};
        }
    } stop;
    m.add_display_observer(capture);
    m.add_display_observer(stop);
    EXPECT_THROW(greetings_scene(), machine::ProgramEnd);
    EXPECT_EQ(capture.at(1)[100 * 320 + 160], 200);
    EXPECT_EQ(m.vga().dac()[3 * 200], 200 / 4);
    EXPECT_EQ(m.vga().dac()[3 * 200 + 1], 100 / 4);
}

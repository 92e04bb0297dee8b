#include "scenes/rotating_picture.h"
#include "scenes/scenes.h"
#include "tests/scenes/late_scenes_fixture.h"
#include "tests/scenes/synthetic_picture.h"

#include <algorithm>

namespace {

struct Course {
    int frame;
    std::int16_t zoom;
    std::uint8_t angle;
};

// The zoom and angle each frame is drawn with, frames counted from 0.
std::vector<Course> zoom_course() {
    std::vector<Course> course;
    std::int16_t zoom = kPictureStartZoom;
    bool growing = false;
    std::uint8_t angle = 0;
    for (int frame = 0; frame <= 1200; ++frame) {
        advance_zoom(zoom, growing);
        course.push_back({frame, zoom, ++angle});
    }
    return course;
}

} // namespace

TEST(RotatingPictureCourse, ShrinksToZeroThenGrowsForGood) {
    auto course = zoom_course();
    const Course expected[] = {
        {0, 24749, 1}, {493, 127, 238}, {606, 0, 95}, {720, 128, 209}, {1200, 20865, 177}};
    for (const Course& e : expected) {
        EXPECT_EQ(course[e.frame].zoom, e.zoom) << "frame " << e.frame;
        EXPECT_EQ(course[e.frame].angle, e.angle) << "frame " << e.frame;
    }
    EXPECT_EQ(course[492].zoom, 129) << "on the way in 128 is stepped over";
    auto below_128 =
        std::find_if(course.begin(), course.end(), [](auto& c) { return c.zoom < 128; });
    EXPECT_EQ(below_128->frame, 493);
    int zeros = 0, exactly_128 = 0;
    for (const Course& c : course) {
        EXPECT_GE(c.zoom, 0) << "frame " << c.frame;
        zeros += c.zoom == 0;
        exactly_128 += c.zoom == 128;
    }
    EXPECT_EQ(zeros, 1);
    EXPECT_EQ(exactly_128, 1);
}

using RotatingPictureScene = LateSceneFixture;

TEST_F(RotatingPictureScene, SpinsThePlacedPictureWithItsOwnPalette) {
    write_synthetic_picture(bytes(skull_picture, kAssetBytes));
    for (int k = 93; k < 768; ++k) palette[k] = 7; // what the scene before left
    // Frame f is copied after retrace f + 1 and so is on the screen at retrace f + 2.
    ScreenCapture capture({606 + 2, 720 + 2});

    EXPECT_EQ(run(rotating_picture_scene, &capture), 1201u);

    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            std::uint8_t expected = x >= 80 && x <= 237 ? synthetic_pixel(x - 80, y) : 0;
            ASSERT_EQ(at(page1, x, y), expected) << x << "," << y;
        }
    }
    auto skull = bytes(skull_picture, 93);
    EXPECT_TRUE(std::equal(skull.begin(), skull.end(), palette.begin()));
    EXPECT_TRUE(std::all_of(palette.begin() + 93, palette.end(), [](auto v) { return v == 7; }));
    EXPECT_EQ(m.vga().dac()[0], 16 / 4);
    EXPECT_EQ(m.vga().dac()[93], 7 / 4);

    // At zoom 0 every pixel maps to the centre of page1, the picture's pixel (80, 100).
    const PageBytes& zero = capture.at(608);
    EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](auto v) { return v == kMarkedPixel; }));

    // 1:1 at angle 209: the picture at its own size, turned, around it palette entry 0.
    const PageBytes& full = capture.at(722);
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[100 * 320 + 160], kMarkedPixel);

    EXPECT_EQ(copy_of(screen), copy_of(page2)) << "the last frame stays on the screen";
}

// The on-screen display's text and where it is drawn.
#include "host/player/osd_picture.h"
#include "host/player/player.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

host::OsdState shown() {
    host::OsdState o;
    o.visible = true;
    o.scene = 3;
    o.time = 21'400'000'000;
    o.length = 158'600'000'000;
    o.retrace = 1502;
    return o;
}

} // namespace

TEST(Osd, TheLinesSayTheSceneTimeStateSpeedAndNote) {
    struct Case {
        double speed;
        bool paused;
        const char* note;
        const char* line;
    } cases[] = {
        {1, false, "", "3 credits  0:21.4 / 2:38.6  r1502  vol 100%"},
        {0.25, true, "", "3 credits  0:21.4 / 2:38.6  r1502  paused  x0.25  vol 100%"},
        {4, false, "scaling fit", "3 credits  scaling fit  0:21.4 / 2:38.6  r1502  x4  vol 100%"},
    };
    for (const Case& c : cases) {
        host::OsdState o = shown();
        o.speed = c.speed;
        o.paused = c.paused;
        o.note = c.note;
        EXPECT_EQ(host::osd_line(o), c.line);
    }
}

TEST(Osd, TheKeysFitThePictureAndNameEveryControl) {
    const std::vector<std::string> help = host::help_lines();
    for (const std::string& line : help) EXPECT_LE(line.size() * 6, 320u - 6) << line;
    for (const host::ControlKey& k : host::control_keys()) {
        bool named = std::any_of(help.begin(), help.end(), [&](const std::string& line) {
            return line.find(k.key) != std::string::npos && line.find(k.brief) != std::string::npos;
        });
        EXPECT_TRUE(named) << k.key;
    }
}

TEST(Osd, OnTheTextScreenItSitsAtTheFootBelowTheReport) {
    for (bool at_bottom : {false, true}) {
        machine::Image picture;
        picture.resize(720, 400);
        std::fill(picture.rgb.begin(), picture.rgb.end(), 200);
        host::OsdState o = shown();
        o.help = true;
        host::draw_osd(picture, o, at_bottom);
        auto row_touched = [&](int y) {
            return picture.rgb[static_cast<std::size_t>(y) * 720 * 3] != 200;
        };
        EXPECT_EQ(row_touched(0), !at_bottom);
        EXPECT_EQ(row_touched(399), at_bottom);
        // The report's title line, the first 16 rows, stays clear at the foot.
        if (at_bottom) {
            EXPECT_FALSE(row_touched(15));
        }
    }
}

// --list-scenes: the scenes' times from one silent run agree with where --start-at finds them.
#include "host/session/scene_times.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace test_support;

TEST(SceneTimes, TenScenesBackToBackWhereTheSeekFindsThem) {
    std::vector<host::SceneTime> scenes = host::time_scenes(headless_options(asset_dir()));
    ASSERT_EQ(scenes.size(), 10u);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(scenes[i].scene, static_cast<int>(i + 1));
        EXPECT_GT(scenes[i].length, 0);
        if (i > 0) {
            EXPECT_EQ(scenes[i].start, scenes[i - 1].start + scenes[i - 1].length);
            EXPECT_GT(scenes[i].first_retrace, scenes[i - 1].first_retrace);
        }
    }
    // The seek to the rotating picture stops where the table says it begins.
    host::Options seek = headless_options(asset_dir());
    seek.start_at = 7;
    machine::Nanoseconds reached = 0;
    std::uint64_t before = 0;
    run_session(seek, [&](host::Session& s, RunResult&) {
        s.seek().set_on_reached([&] {
            reached = s.machine().now();
            before = s.machine().retraces_observed();
        });
    });
    EXPECT_EQ(scenes[6].start, reached);
    EXPECT_EQ(scenes[6].first_retrace, before + 1);

    std::istringstream table(host::scene_table(scenes));
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 11u); // a header and the ten
    EXPECT_NE(lines[7].find(" 7  rotating_picture "), std::string::npos) << lines[7];
}

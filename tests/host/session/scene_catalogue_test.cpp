// The whole run's timeline from one silent run agrees with where --start-at finds the scenes.
#include "host/session/scene_catalogue.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace test_support;

TEST(SceneCatalogue, TenScenesBackToBackWhereTheSeekFindsThem) {
    const host::SceneCatalogue& c = host::scene_catalogue(headless_options(asset_dir()));
    const auto scenes = c.scenes();
    ASSERT_EQ(scenes.size(), 10u);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(scenes[i].number, static_cast<int>(i + 1));
        EXPECT_GT(scenes[i].length, 0);
        EXPECT_GE(c.retrace_time(scenes[i].first_retrace), scenes[i].start);
        EXPECT_EQ(c.retrace_at(scenes[i].start), scenes[i].first_retrace);
        EXPECT_EQ(c.scene_at(scenes[i].start), scenes[i].number);
        EXPECT_EQ(c.scene_at_retrace(scenes[i].first_retrace), scenes[i].number);
        if (i > 0) {
            EXPECT_EQ(scenes[i].start, scenes[i - 1].start + scenes[i - 1].length);
            EXPECT_GT(scenes[i].first_retrace, scenes[i - 1].first_retrace);
            EXPECT_EQ(c.scene_at(scenes[i].start - 1), scenes[i - 1].number);
        }
    }
    EXPECT_EQ(c.length(), scenes.back().start + scenes.back().length);
    EXPECT_EQ(c.scene_at(c.length()), 0);
    EXPECT_EQ(c.retrace_at(c.length() + 1), c.retraces() + 1);

    // The seek to the rotating picture stops where the catalogue says it begins.
    host::Options seek = headless_options(asset_dir());
    seek.start_at = 7;
    machine::Nanoseconds reached = 0;
    std::uint64_t before = 0;
    run_session(seek, [&](host::Session& s, RunResult&) {
        s.start_gate().set_on_reached([&] {
            reached = s.machine().now();
            before = s.machine().retraces_observed();
        });
    });
    EXPECT_EQ(scenes[6].start, reached);
    EXPECT_EQ(scenes[6].first_retrace, before + 1);

    std::istringstream table(c.table());
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 11u); // a header and the ten
    EXPECT_NE(lines[7].find(" 7  rotating_picture "), std::string::npos) << lines[7];
}

TEST(SceneCatalogue, ThePagesCopyReadsBackTheSame) {
    const host::SceneCatalogue& c = host::scene_catalogue(headless_options(asset_dir()));
    EXPECT_EQ(host::SceneCatalogue::from_json(c.json()), c);
    for (const char* damaged :
         {"", "{\"scenes\": [", "{\"scenes\": [{\"number\": 1, \"name\": \"x\""})
        EXPECT_THROW(host::SceneCatalogue::from_json(damaged), std::invalid_argument) << damaged;
}

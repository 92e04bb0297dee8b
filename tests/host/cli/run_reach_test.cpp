// --start-at and --stop-at held against the run before it starts, and scene names typed
// nearly right.
#include "host/cli/command_line.h"
#include "host/cli/run_reach.h"
#include "host/session/moment.h"

#include <gtest/gtest.h>

namespace {

constexpr machine::Nanoseconds kS = machine::kSecond;

// Two scenes over 10 s, a retrace each second.
host::SceneCatalogue two_scenes() {
    std::vector<machine::Nanoseconds> retraces;
    for (int i = 1; i <= 10; ++i) retraces.push_back(i * kS);
    return host::SceneCatalogue(
        {{1, "power_on", 1, 0, 4 * kS}, {2, "falling_sand", 5, 4 * kS, 6 * kS}}, retraces, 10 * kS);
}

host::Options asking(const char* start, const char* stop) {
    host::Options o;
    if (*start) {
        if (std::string(start) == "2")
            o.start_at = 2;
        else if (std::string(start) == "9")
            o.start_at = 9;
        else
            o.start_at_moment = host::parse_moment(start);
    }
    if (*stop) o.stop_at = host::parse_moment(stop);
    return o;
}

} // namespace

TEST(RunReach, AStartOrStopTheRunNeverReachesIsRefusedWithItsLength) {
    struct Case {
        const char* start;
        const char* stop;
        const char* problem; // "" for none
    } cases[] = {
        {"", "", ""},
        {"2", "", ""},
        {"r10", "", ""},
        {"10s", "", ""},
        {"2", "9s", ""},
        {"r11", "", "--start-at r11 is past the end: the run is 0:10.0 long, 10 retraces"},
        {"0:10.1", "", "--start-at 0:10.1 is past the end: the run is 0:10.0 long, 10 retraces"},
        {"9", "",
         "--start-at 9: the run never reaches scene 9 (the run is 0:10.0 long, 10 retraces)"},
        {"", "r12", "--stop-at r12 is past the end: the run is 0:10.0 long, 10 retraces"},
        {"2", "3s", "--stop-at 3s is not after --start-at 2"},
        {"r6", "6s", "--stop-at 6s is not after --start-at r6"},
    };
    const host::SceneCatalogue run = two_scenes();
    for (const Case& c : cases)
        EXPECT_EQ(host::run_reach_problem(run, asking(c.start, c.stop), c.start, c.stop), c.problem)
            << c.start << " " << c.stop;
    EXPECT_EQ(host::run_reach_problem(host::SceneCatalogue(), asking("2", ""), "2", ""),
              "--start-at 2: the run never reaches scene 2 (the run ends before its first scene)");
}

TEST(RunReach, SceneNamesGetADidYouMean) {
    const host::SceneCatalogue run = two_scenes();
    struct Case {
        const char* typed;
        std::optional<std::string> meant;
    } cases[] = {{"sand", "falling_sand"}, {"falling", "falling_sand"}, {"power", "power_on"},
                 {"powr_on", "power_on"},  {"xyz", std::nullopt},       {"on", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(host::scene_near_miss(run, c.typed), c.meant) << c.typed;
}

TEST(RunReach, TheCommandLineSaysNoBeforeTheRun) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--start-at", "3:00"}, "globz: --start-at 3:00 is past the end: the run is "},
        {{"--start-at", "sand"},
         "globz: --start-at sand: no scene of that name; did you mean "
         "falling_sand? (see --help)\n"},
        {{"--start-at", "greetings", "--stop-at", "1:00"},
         "globz: --stop-at 1:00 is not after --start-at greetings (see --help)\n"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"globz", "--headless"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testing::internal::CaptureStderr();
        auto parsed = host::parse_command_line(static_cast<int>(argv.size()), argv.data());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(parsed.exit_code, 2) << c.args[1];
        EXPECT_TRUE(err.starts_with(c.message)) << err;
    }
}

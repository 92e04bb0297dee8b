// --help as a person reads it, --version, and the guess at an option typed nearly right.
#include "host/cli/command_line.h"
#include "host/cli/help_formatter.h"
#include "host/cli/near_miss.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct Output {
    int exit_code = -1;
    std::string out, err;
};

Output run(std::vector<const char*> args) {
    args.insert(args.begin(), "globz");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto parsed = host::parse_command_line(static_cast<int>(args.size()), args.data());
    Output o;
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    o.exit_code = parsed.options ? 0 : parsed.exit_code;
    return o;
}

} // namespace

TEST(Help, FitsEightyColumnsInItsGroupsWithPlaceholdersAndTheKeysAtTheEnd) {
    Output help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    std::istringstream lines(help.out);
    std::vector<std::string> groups;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        if (!line.empty() && line.back() == ':' && line.front() != ' ') groups.push_back(line);
    }
    // Every option has its group: none falls into CLI11's "Options" or the fallback "Other".
    EXPECT_EQ(groups, (std::vector<std::string>{
                          "General:", "Playing:", "Window:", "Terminal:", "Captures:", "Recording:",
                          "Machine:", "Settings:", "Keys in the window:", "Keys in the terminal:",
                          "The player's keys, in the window and the terminal alike:"}));
    for (const char* absent : {"Excludes", "TEXT", "INT", "FLOAT", "REQUIRED", "[1 - 16]"})
        EXPECT_EQ(help.out.find(absent), std::string::npos) << absent;
    for (const char* shown : {"--trace FILE", "--frames DIR", "--scale N", "--keys SCRIPT",
                              "--record-hold SECONDS", "--config FILE", "F11, Alt+Enter"})
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
}

TEST(Help, WrapsAtSpacesAndIndentsTheFollowingLines) {
    // The text starts at the indent: "aaa bbb" reaches column 9.
    EXPECT_EQ(host::wrap_text("aaa bbb ccc", 2, 9), "aaa bbb\n  ccc");
    EXPECT_EQ(host::wrap_text("aaa bbb ccc", 3, 9), "aaa\n   bbb\n   ccc");
    EXPECT_EQ(host::wrap_text("aa bb", 0, 5), "aa bb");
    // A word longer than the line stands alone rather than being cut.
    EXPECT_EQ(host::wrap_text("a abcdefghij b", 0, 5), "a\nabcdefghij\nb");
}

TEST(Help, VersionGivesTheVersionTheCommitAndTheBuildType) {
    Output version = run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(version.out.starts_with("globz 0.")) << version.out;
    EXPECT_NE(version.out.find("\ncommit "), std::string::npos) << version.out;
    EXPECT_NE(version.out.find(" build\n"), std::string::npos) << version.out;
}

TEST(Help, ANearMissGetsADidYouMean) {
    struct Case {
        const char* typed;
        const char* message; // empty: no guess
    };
    const Case cases[] = {
        {"--fulscreen", "unknown option --fulscreen; did you mean --fullscreen?"},
        {"--recrod", "unknown option --recrod; did you mean --record?"},
        {"--list-scene", "unknown option --list-scene; did you mean --list-scenes?"},
        {"--sclae=3", "unknown option --sclae; did you mean --scale?"},
        {"--start", "unknown option --start; did you mean --start-at?"},
        {"--zzzzzz", "unknown option --zzzzzz (see --help)"},
    };
    for (const Case& c : cases) {
        Output o = run({c.typed});
        EXPECT_EQ(o.exit_code, 2) << c.typed;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.typed << ": " << o.err;
    }
}

TEST(NearMiss, OneCloseCandidateOrNone) {
    const std::vector<std::string> names{"scale", "trace", "frames", "record", "record-size"};
    EXPECT_EQ(host::near_miss("sacle", names), "scale"); // two letters swapped
    EXPECT_EQ(host::near_miss("recordsize", names), "record-size");
    EXPECT_EQ(host::near_miss("fram", names), "frames");    // the only one it begins
    EXPECT_EQ(host::near_miss("rec", names), std::nullopt); // begins two
    EXPECT_EQ(host::near_miss("race", names), "trace");
    EXPECT_EQ(host::near_miss("xy", names), std::nullopt); // two edits make anything
    EXPECT_EQ(host::near_miss("wholly-else", names), std::nullopt);
}

// The settings file: what a line sets, what a bad line says, and the command line over it.
#include "host/cli/command_line.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct Parsed {
    std::optional<host::CommandLine> options;
    int exit_code = -1;
    std::string out, err;
    bool list_scenes = false;
};

Parsed parse_capturing(std::vector<const char*> args) {
    args.insert(args.begin(), "globz");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto parsed = host::parse_command_line(static_cast<int>(args.size()), args.data());
    Parsed p{std::move(parsed.options), parsed.exit_code, "", "", parsed.list_scenes};
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// A settings file in a scratch $XDG_CONFIG_HOME, where globz looks for it by itself.
class SettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved_ = old;
        setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        std::filesystem::create_directories(home_.path() / "globz");
    }
    void TearDown() override {
        if (saved_)
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path write(const std::string& text) {
        std::ofstream(file()) << text;
        return file();
    }
    std::filesystem::path file() const { return home_.path() / "globz" / "globz.conf"; }

    test_support::ScratchDir home_;
    std::optional<std::string> saved_;
};

} // namespace

TEST_F(SettingsFile, GoodLinesSetTheirOptions) {
    write("# my settings\n"
          "\n"
          "scale = 3\n"
          "fullscreen = true\n"
          "screenshots = \"my shots\"\n"
          "record-size = native\n"
          "  record-preset=slow  \n"
          "scaling = fit\n"
          "crt = true\n"
          "record-scaling = integer\n"
          "volume = 40\n"
          "mute = true\n"
          "osd = true\n");
    Parsed p = parse_capturing({});
    ASSERT_TRUE(p.options) << p.err;
    EXPECT_EQ(p.options->window.scale, 3);
    EXPECT_TRUE(p.options->window.fullscreen);
    EXPECT_EQ(p.options->window.screenshots, "my shots");
    EXPECT_EQ(p.options->record.width, 320);
    EXPECT_EQ(p.options->record.height, 240);
    EXPECT_EQ(p.options->record.preset, "slow");
    EXPECT_EQ(p.options->window.look, (host::picture::Look{host::picture::Scaling::Fit, true}));
    EXPECT_EQ(p.options->record.look, (host::picture::Look{host::picture::Scaling::Integer, true}));
    EXPECT_EQ(p.options->player.volume, 40);
    EXPECT_TRUE(p.options->player.muted);
    EXPECT_TRUE(p.options->player.osd);
}

TEST_F(SettingsFile, VolumeTakesItsWholeRangeAndTheSwitchesTheirBothValues) {
    struct Case {
        const char* text;
        int volume;
        bool mute, osd;
    };
    const Case cases[] = {
        {"volume = 0\n", 0, false, false},
        {"volume = 100\n", 100, false, false},
        {"", 100, false, false}, // the defaults
        {"mute = false\nosd = false\n", 100, false, false},
        {"mute = true\n", 100, true, false},
        {"osd = true\n", 100, false, true},
    };
    for (const Case& c : cases) {
        write(c.text);
        Parsed p = parse_capturing({});
        ASSERT_TRUE(p.options) << c.text << p.err;
        EXPECT_EQ(p.options->player.volume, c.volume) << c.text;
        EXPECT_EQ(p.options->player.muted, c.mute) << c.text;
        EXPECT_EQ(p.options->player.osd, c.osd) << c.text;
    }
}

TEST_F(SettingsFile, ABadLineIsOneMessageWithItsLineNumberAndExitTwo) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"scale = 2\nscale = 99\n", ":2: \"scale\" is set again (first on line 1)"},
        {"# fine\nscale = 99\n", ":2: --scale: Value 99 not in range"},
        {"\n\nscale = big\n", ":3: --scale"},
        {"fullscreen = perhaps\n", ":1: Could not convert: --fullscreen = perhaps"},
        {"record-size = 12x7\n", ":1: --record-size takes native or WxH"},
        {"record-preset = fastest\n", ":1: --record-preset"},
        {"volume = 101\n", ":1: --volume: Value 101 not in range"},
        {"volume = -1\n", ":1: --volume: Value -1 not in range"},
        {"volume = loud\n", ":1: --volume"},
        {"mute = perhaps\n", ":1: Could not convert: --mute = perhaps"},
        {"osd = sometimes\n", ":1: Could not convert: --osd = sometimes"},
        {"scael = 2\n", ":1: no setting \"scael\"; did you mean scale?"},
        {"headless = true\n", ":1: no setting \"headless\""}, // an option, but no setting
        {"scale 2\n", ":1: expected \"setting = value\", found \"scale 2\""},
    };
    for (const Case& c : cases) {
        write(c.text);
        Parsed p = parse_capturing({});
        EXPECT_FALSE(p.options) << c.text;
        EXPECT_EQ(p.exit_code, 2) << c.text;
        EXPECT_NE(p.err.find("globz: " + file().string() + c.message), std::string::npos)
            << c.text << "gave: " << p.err;
        EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line: " << p.err;
    }
}

TEST_F(SettingsFile, ACommentMayFollowAValue) {
    struct Case {
        const char* text;
        int scale;
        const char* screenshots;
    };
    const Case cases[] = {
        {"scale = 2 # two\n", 2, "screenshots"},
        {"scale = 2\t# two\nscreenshots = shots#1\n", 2, "shots#1"},
        {"screenshots = \"a #b\"  # quoted\n", 0, "a #b"},
        {"screenshots = 'x' #\n", 0, "x"},
    };
    for (const Case& c : cases) {
        write(c.text);
        Parsed p = parse_capturing({});
        ASSERT_TRUE(p.options) << c.text << p.err;
        EXPECT_EQ(p.options->window.scale, c.scale) << c.text;
        EXPECT_EQ(p.options->window.screenshots, c.screenshots) << c.text;
    }
    write("screenshots = # nothing\n");
    EXPECT_NE(parse_capturing({}).err.find(":1: --screenshots needs a name"), std::string::npos);
}

TEST_F(SettingsFile, ABadFileDoesNotStandInTheWayOfHelpVersionOrTheSceneList) {
    for (const char* text : {"scale = 99\n", "nonsense\n", "scale = 2\nscale = 3\n"}) {
        write(text);
        for (const char* ask : {"--help", "-h", "--version", "--list-scenes"}) {
            Parsed p = parse_capturing({ask});
            EXPECT_EQ(p.exit_code, 0) << ask << " with " << text << p.err;
            // The scene list is the program's to print, from the options parsed.
            EXPECT_TRUE(!p.out.empty() || (p.list_scenes && p.options)) << ask;
            EXPECT_TRUE(p.err.starts_with("globz: warning: " + file().string() + ":")) << p.err;
            // One line about it (the scene list may also miss the asset files here).
            EXPECT_EQ(p.err.find(file().string()), p.err.rfind(file().string())) << p.err;
        }
        // Anything else still stops at the file.
        EXPECT_EQ(parse_capturing({"--print-config"}).exit_code, 2) << text;
    }
    // A good file is no warning.
    write("scale = 2\n");
    EXPECT_EQ(parse_capturing({"--help"}).err, "");
}

TEST_F(SettingsFile, EveryPrintedLineIsAGoodSettingWhenUncommented) {
    std::string printed = parse_capturing({"--print-config"}).out;
    std::string uncommented;
    std::istringstream lines(printed);
    int settings = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("# ") && line.find(" = ") != std::string::npos) {
            line.erase(0, 2);
            ++settings;
        }
        uncommented += line + "\n";
    }
    EXPECT_GE(settings, 13) << printed;
    write(uncommented);
    Parsed p = parse_capturing({});
    ASSERT_TRUE(p.options) << uncommented << p.err;
    Parsed defaults = parse_capturing({"--config", "/dev/null"});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(p.options->window.scale, defaults.options->window.scale);
    EXPECT_EQ(p.options->window.look, defaults.options->window.look);
    EXPECT_EQ(p.options->record.look, defaults.options->record.look);
    EXPECT_EQ(p.options->record.preset, defaults.options->record.preset);
}

TEST_F(SettingsFile, SaveConfigMakesTheFolderAndKeepsWhatTheFileSaid) {
    std::filesystem::remove_all(file().parent_path());
    Parsed p = parse_capturing({"--save-config", "--scale", "3"});
    EXPECT_EQ(p.exit_code, 0) << p.err;
    EXPECT_EQ(p.out, "wrote " + file().string() + "\n");
    // Saving again over the file keeps what it set, as no shell redirection would.
    p = parse_capturing({"--save-config", "--volume", "40"});
    EXPECT_EQ(p.exit_code, 0) << p.err;
    Parsed again = parse_capturing({});
    ASSERT_TRUE(again.options) << again.err;
    EXPECT_EQ(again.options->window.scale, 3);
    EXPECT_EQ(again.options->player.volume, 40);
    // Nothing is left beside it.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(file().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFile, TheCommandLineWins) {
    write("scale = 3\nrecord-size = 640x480\n");
    Parsed p = parse_capturing({"--scale", "5"});
    ASSERT_TRUE(p.options) << p.err;
    EXPECT_EQ(p.options->window.scale, 5);
    EXPECT_EQ(p.options->record.width, 640);
    // A bad value in the file that the command line replaces does not matter.
    write("scale = 99\n");
    p = parse_capturing({"--scale", "2"});
    ASSERT_TRUE(p.options) << p.err;
    EXPECT_EQ(p.options->window.scale, 2);
    // An error in the command line's value is not blamed on the file.
    write("scale = 3\n");
    p = parse_capturing({"--scale", "99"});
    EXPECT_EQ(p.exit_code, 2);
    EXPECT_EQ(p.err.find(file().string()), std::string::npos) << p.err;
}

TEST_F(SettingsFile, AWindowSettingDoesNotStopAHeadlessRun) {
    write("scale = 3\nfullscreen = true\nvolume = 40\nmute = true\nosd = true\n");
    Parsed p = parse_capturing({"--headless"});
    ASSERT_TRUE(p.options) << p.err;
    EXPECT_TRUE(p.options->headless);
    // On the command line the two still do not go together.
    for (std::vector<const char*> args : {std::vector<const char*>{"--headless", "--scale", "2"},
                                          {"--headless", "--volume", "40"},
                                          {"--headless", "--mute"},
                                          {"--headless", "--osd"}})
        EXPECT_EQ(parse_capturing(args).exit_code, 2) << args[1];
}

TEST_F(SettingsFile, ConfigNamesAnotherFileAndAMissingOneIsAnError) {
    write("scale = 3\n");
    test_support::ScratchDir other;
    std::ofstream(other.path() / "x.conf") << "scale = 4\n";
    Parsed p = parse_capturing({"--config", (other.path() / "x.conf").c_str()});
    ASSERT_TRUE(p.options) << p.err;
    EXPECT_EQ(p.options->window.scale, 4);

    std::string missing = (other.path() / "none.conf").string();
    p = parse_capturing({"--config", missing.c_str()});
    EXPECT_EQ(p.exit_code, 2);
    EXPECT_NE(p.err.find("cannot read " + missing + ": No such file or directory"),
              std::string::npos)
        << p.err;
    // Without --config a missing file is no error.
    std::filesystem::remove(file());
    EXPECT_TRUE(parse_capturing({}).options);
}

TEST_F(SettingsFile, PrintConfigWritesAFileThatReadsBackTheSame) {
    write("scale = 3\n");
    Parsed printed = parse_capturing(
        {"--print-config", "--record-size", "640x480", "--fullscreen", "--volume", "30", "--mute"});
    EXPECT_EQ(printed.exit_code, 0);
    EXPECT_NE(printed.out.find("\nscale = 3\n"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("\nrecord-size = 640x480\n"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("\nfullscreen = true\n"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("\n# screenshots = screenshots\n"), std::string::npos)
        << printed.out;
    write(printed.out);
    Parsed again = parse_capturing({});
    ASSERT_TRUE(again.options) << again.err;
    EXPECT_EQ(again.options->window.scale, 3);
    EXPECT_TRUE(again.options->window.fullscreen);
    EXPECT_EQ(again.options->record.width, 640);
    EXPECT_EQ(again.options->window.screenshots, "screenshots");
    EXPECT_EQ(again.options->player.volume, 30);
    EXPECT_TRUE(again.options->player.muted);
    EXPECT_FALSE(again.options->player.osd);
}

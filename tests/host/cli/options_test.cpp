#include "host/cli/command_line.h"
#include "host/session/key_script.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

host::ParsedCommandLine parse(std::vector<const char*> args, std::string* message = nullptr) {
    args.insert(args.begin(), "globz");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto parsed = host::parse_command_line(static_cast<int>(args.size()), args.data());
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    if (message) *message = err;
    if (!parsed.options && parsed.exit_code == 2) {
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_NE(err.find("--help"), std::string::npos) << err;
    }
    return parsed;
}

} // namespace

TEST(CommandLine, BadInputIsOneLineAndExitTwo) {
    const std::vector<std::vector<const char*>> bad = {
        {"--no-such-option"},
        {"--keys", "enter"},
        {"--keys", "enterr@1s"},
        {"--keys", "enter@soon"},
        {"--keys", "enter@r0"},
        {"--keys", "enter@-1s"},
        {"--memory", "64"},
        {"--memory", "lots"},
        {"--frames", "f", "--frame-range", "9-3"},
        // Options that would be ignored, and empty file names.
        {"--frame-range", "1-5"},
        {"--record-size", "640x480"},
        {"--record-preset", "slow"},
        {"--trace", ""},
        {"--wav", ""},
        {"--frames", ""},
        {"--record", ""},
        {"--dir", ""},
        {"--console", "latin1"},
        {"--dir", "/no/such/directory/anywhere"},
        {"--volume", "101"},
        {"--volume", "-1"},
        {"--volume", "loud"},
        {"--headless", "--volume", "50"},
        {"--headless", "--osd"},
        {"--wav-output-stage"},
        {"--start-at", "0"},
        {"--start-at", "soon"},
        {"--start-at", "r-5"},
        {"--scaling", "blurry"},
        {"--record-scaling", "Sharp"},
        {"--headless", "--crt"},
        {"--record-crt"}, // without --record
        {"--record-size", "native4k"},
        {"--record", "a.mp4", "--record-codec", "ffv1"}, // FFV1 goes into .mkv
        {"--record-codec", "vp9"},
        {"--record-hold", "-1"},
        {"--config", "/no/such/globz.conf"},
        {"--stop-at", "soon"},
        {"--record", "a.gif", "--record-size", "1280x720"},
        {"--record", "a.webp", "--record-size", "400x300"},
        {"--stop-at", "greetings"},
        {"--start-at", "r5000", "--stop-at", "r4000"},
        {"--start-at", "95s", "--stop-at", "1:35"},
    };
    for (const auto& args : bad) {
        auto parsed = parse(args);
        EXPECT_FALSE(parsed.options) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_EQ(parsed.exit_code, 2) << args[0];
    }
}

TEST(CommandLine, AnEmptyValueIsRefusedForEveryOptionThatTakesOne) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--trace", ""}, "--trace needs a name, not an empty one"},
        {{"--config", ""}, "--config needs a name, not an empty one"},
        {{"--screenshots", ""}, "--screenshots needs a name, not an empty one"},
        {{"--dir", ""}, "--dir needs a name, not an empty one"},
        {{"--record", "a.mp4", "--record-size", ""}, "--record-size needs a value"},
        {{"--frames", "f", "--frame-range", ""}, "--frame-range needs a value"},
        {{"--start-at", ""}, "--start-at needs a value"},
        {{"--sound-card", ""}, "--sound-card needs a value"},
        {{"--keys", ""}, "--keys needs a value"},
    };
    for (const Case& c : cases) {
        std::string err;
        auto parsed = parse(c.args, &err);
        EXPECT_EQ(parsed.exit_code, 2) << c.args[0];
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // The one option where empty means something: an empty BLASTER variable.
    auto parsed = parse({"--blaster="});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->run.blaster, "");
}

TEST(CommandLine, GoodInput) {
    auto parsed =
        parse({"--headless", "--keys", "enter@2.5s, escape@r1200 space-down@300ms", "--frames", "f",
               "--frame-range", "10-20", "--memory", "512", "--console", "raw", "--dir", "."});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->headless);
    const host::Options& o = parsed.options->run;
    ASSERT_EQ(o.keys.size(), 3u);
    EXPECT_EQ(o.keys[0].time, 2'500'000'000);
    EXPECT_EQ(o.keys[1].at_retrace, 1200u);
    EXPECT_EQ(o.keys[2].action, host::KeyEvent::Action::Down);
    EXPECT_EQ(o.keys[2].time, 300'000'000);
    EXPECT_EQ(o.frame_first, 10u);
    EXPECT_EQ(o.frame_last, 20u);
    EXPECT_EQ(o.memory_kb, 512u);
    EXPECT_EQ(o.console, host::ConsoleMirror::Raw);
    auto native = parse({"--record", "a.mkv", "--record-size", "native", "--record-codec", "ffv1"});
    ASSERT_TRUE(native.options);
    EXPECT_EQ(native.options->record.width, 320);
    EXPECT_EQ(native.options->record.height, 240);
    EXPECT_EQ(native.options->record.codec, "ffv1");
    EXPECT_EQ(parse({"--help"}).exit_code, 0);
    EXPECT_EQ(parse({"--version"}).exit_code, 0);
}

TEST(KeyScript, ScanCodesOfSetOne) {
    EXPECT_EQ(host::key_by_name("Enter")->press(), (std::vector<std::uint8_t>{0x1C}));
    EXPECT_EQ(host::key_by_name("kpenter")->press(), (std::vector<std::uint8_t>{0xE0, 0x1C}));
    EXPECT_EQ(host::key_by_name("kpenter")->release(), (std::vector<std::uint8_t>{0xE0, 0x9C}));
    EXPECT_EQ(host::key_by_name("escape")->release(), (std::vector<std::uint8_t>{0x81}));
    EXPECT_EQ(host::key_by_name("a")->press(), (std::vector<std::uint8_t>{0x1E}));
    EXPECT_FALSE(host::key_by_name("hyper"));
}

TEST(CommandLine, StartAtTakesASceneARetraceOrATime) {
    struct Case {
        const char* text;
        int scene;
        host::Moment moment;
    } cases[] = {
        {"credits", 3, {}},
        {"10", 10, {}},
        {"r5000", 0, {5000, 0}},
        {"95s", 0, {0, 95 * machine::kSecond}},
        {"1:35", 0, {0, 95 * machine::kSecond}},
        {"250ms", 0, {0, 250 * machine::kMillisecond}},
    };
    for (const Case& c : cases) {
        auto parsed = parse({"--headless", "--start-at", c.text});
        ASSERT_TRUE(parsed.options) << c.text;
        EXPECT_EQ(parsed.options->run.start_at, c.scene) << c.text;
        EXPECT_EQ(parsed.options->run.start_at_moment, c.moment) << c.text;
    }
}

TEST(CommandLine, ThePlayersSettings) {
    auto parsed = parse({"--volume", "30", "--mute", "--osd", "--loop"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->player.volume, 30);
    EXPECT_TRUE(parsed.options->player.muted);
    EXPECT_TRUE(parsed.options->player.osd);
    EXPECT_TRUE(parsed.options->player.loop);
    // The panel of the machine's workings opens in whichever screen plays.
    parsed = parse({"--inspector"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->window.inspector);
    EXPECT_TRUE(parsed.options->terminal.inspector);
    parsed = parse({"--headless", "--wav", "a.wav", "--wav-output-stage"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->run.wav_output_stage);
    parsed = parse({});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->player.volume, 100);
    EXPECT_FALSE(parsed.options->player.muted || parsed.options->player.osd ||
                 parsed.options->player.loop || parsed.options->run.wav_output_stage);
}
TEST(CommandLine, ScalingAndTheLookForTheWindowAndTheRecording) {
    using host::picture::Scaling;
    struct Case {
        std::vector<const char*> args;
        host::picture::Look window, record;
    };
    const Case cases[] = {
        {{}, {Scaling::Sharp, false}, {Scaling::Sharp, false}},
        // A recording looks like the window unless asked otherwise.
        {{"--scaling", "integer", "--crt"}, {Scaling::Integer, true}, {Scaling::Integer, true}},
        {{"--crt", "--record", "a.mp4", "--record-scaling", "fit"},
         {Scaling::Sharp, true},
         {Scaling::Fit, true}},
        {{"--record", "a.mp4", "--record-crt"}, {Scaling::Sharp, false}, {Scaling::Sharp, true}},
        {{"--scaling", "fit", "--record", "a.mp4", "--record-scaling", "integer", "--record-crt"},
         {Scaling::Fit, false},
         {Scaling::Integer, true}},
    };
    for (const Case& c : cases) {
        auto parsed = parse(c.args);
        ASSERT_TRUE(parsed.options);
        EXPECT_EQ(parsed.options->window.look, c.window);
        EXPECT_EQ(parsed.options->record.look, c.record);
    }
}

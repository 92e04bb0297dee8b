// The options of the sound card, the window and the recording as the command line reads them.
#include "host/cli/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

host::CommandLine parsed(std::vector<const char*> args) {
    args.insert(args.begin(), "globz");
    auto result = host::parse_command_line(static_cast<int>(args.size()), args.data());
    return result.options.value_or(host::CommandLine{});
}

} // namespace

TEST(SoundOptions, SoundCardValues) {
    struct Good {
        const char* text;
        bool present;
        std::uint16_t base;
        std::uint8_t irq, dma;
    };
    const Good good[] = {{"none", false, 0x220, 7, 1},
                         {"A220 I5 D1", true, 0x220, 5, 1},
                         {"a240 i2 d3", true, 0x240, 2, 3},
                         {"I5", true, 0x220, 5, 1},
                         {" D0  A2F0 ", true, 0x2F0, 7, 0}};
    for (const Good& g : good) {
        SCOPED_TRACE(g.text);
        machine::SoundCardConfig c = host::parse_sound_card(g.text);
        EXPECT_EQ(c.present, g.present);
        EXPECT_EQ(c.base_port, g.base);
        EXPECT_EQ(c.irq, g.irq);
        EXPECT_EQ(c.dma, g.dma);
    }
    for (const char* bad : {"", "  ", "A220 I9", "A210 I5 X1", "D4", "A22", "A300", "A225",
                            "A220 I5 I7", "A2G0", "I", "None"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(host::parse_sound_card(bad), std::invalid_argument);
    }
}

TEST(SoundOptions, CommandLine) {
    auto parse = [](std::vector<const char*> args) {
        args.insert(args.begin(), "globz");
        return host::parse_command_line(static_cast<int>(args.size()), args.data());
    };
    auto empty = parse({"--blaster", ""});
    ASSERT_TRUE(empty.options);
    EXPECT_EQ(empty.options->run.blaster, std::string());
    EXPECT_EQ(parse({"--blaster=", "--headless"}).options->run.blaster, std::string());
    EXPECT_EQ(parse({"--blaster", "A220 I5 D1"}).options->run.blaster, std::string("A220 I5 D1"));
    EXPECT_FALSE(parse({}).options->run.blaster) << "the host's BLASTER, if any";
    auto card = parse({"--sound-card", "A240 I5 D3", "--wav", "x.wav"});
    ASSERT_TRUE(card.options);
    EXPECT_EQ(card.options->run.sound_card.base_port, 0x240);
    EXPECT_EQ(card.options->run.wav, std::filesystem::path("x.wav"));
    auto bad = parse({"--sound-card", "A220 I9"});
    EXPECT_FALSE(bad.options);
    EXPECT_EQ(bad.exit_code, 2);
}

TEST(ScreenshotMoments, TheWindowOptionsParseAndDoNotGoWithHeadless) {
    const char* ok[] = {"globz", "--scale",       "4",         "--fullscreen", "--screenshot-at",
                        "r5 1s", "--screenshots", "/tmp/shots"};
    auto parsed = host::parse_command_line(8, ok);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->window.scale, 4);
    EXPECT_TRUE(parsed.options->window.fullscreen);
    EXPECT_EQ(parsed.options->window.screenshot_at.size(), 2u);
    EXPECT_EQ(parsed.options->window.screenshots, "/tmp/shots");

    const char* headless[] = {"globz", "--headless", "--scale", "2"};
    EXPECT_EQ(host::parse_command_line(4, headless).exit_code, 2);
    const char* too_large[] = {"globz", "--scale", "17"};
    EXPECT_EQ(host::parse_command_line(3, too_large).exit_code, 2);
    // 0 says what the default does: a size from the desktop.
    const char* zero[] = {"globz", "--scale", "0"};
    auto from_desktop = host::parse_command_line(3, zero);
    ASSERT_TRUE(from_desktop.options);
    EXPECT_EQ(from_desktop.options->window.scale, 0);
    const char* moment[] = {"globz", "--screenshot-at", "r0"};
    EXPECT_EQ(host::parse_command_line(3, moment).exit_code, 2);
}

TEST(RecordHold, PromptsWaitTheHoldWhenRecordingUnlessTheKeysSay) {
    using machine::kMillisecond;
    using machine::kSecond;
    struct Case {
        std::vector<const char*> args;
        machine::Nanoseconds patience;
    };
    const Case cases[] = {
        {{"--record", "a.mp4"}, 3 * kSecond},
        {{"--record", "a.mp4", "--record-hold", "1.5"}, 1500 * kMillisecond},
        {{"--record", "a.mp4", "--record-hold", "0"}, 200 * kMillisecond},
        {{"--record", "a.mp4", "--record-hold", "0.05"}, 200 * kMillisecond}, // never hastier
        {{"--record", "a.mp4", "--keys", "enter@1s"}, 200 * kMillisecond},
        {{"--headless"}, 200 * kMillisecond},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.args).run.prompt_patience, c.patience) << c.args.back();
}

#include "host/audio/audio_resampler.h"
#include "host/cli/command_line.h"
#include "host/session/session.h"
#include "host/session/wav_writer.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using host::AudioResampler;
using machine::kMillisecond;
using machine::kSecond;
using namespace test_support;

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

std::int16_t pcm_at(const std::vector<std::uint8_t>& b, std::size_t sample) {
    return static_cast<std::int16_t>(b[44 + 2 * sample] | b[45 + 2 * sample] << 8);
}

} // namespace

TEST(AudioResampler, EachSampleIsTheMeanLevelOverItsInterval) {
    AudioResampler r(1000); // 1 ms intervals
    r.level(0, 0xFF);
    r.level(2 * kMillisecond + 250'000, 0x00); // a quarter into the third interval
    r.level(3 * kMillisecond, 0x80);
    r.level(4 * kMillisecond + 500'000, 0x90);
    r.level(4 * kMillisecond + 500'000, 0x40); // a step of no length counts for nothing
    r.advance_to(5 * kMillisecond);
    EXPECT_EQ(r.output(), (std::vector<std::int16_t>{32512, 32512, (127 * 256 - 3 * 128 * 256) / 4,
                                                     0, -64 * 256 / 2}));
}

TEST(AudioResampler, TheLengthFollowsVirtualTimeWithoutDrift) {
    AudioResampler r(44100);
    r.advance_to(kSecond - 1);
    EXPECT_EQ(r.samples_completed(), 44099u);
    r.advance_to(kSecond);
    EXPECT_EQ(r.samples_completed(), 44100u);
    r.advance_to(160 * kSecond + 7 * kMillisecond);
    EXPECT_EQ(r.samples_completed(), 160u * 44100 + 308);
    EXPECT_EQ(std::count(r.output().begin(), r.output().end(), 0),
              static_cast<std::ptrdiff_t>(r.output().size()))
        << "silence is 80h";
}

TEST(WavWriter, TheFileAppearsOnlyWhenFinishedWithItsSizesInTheHeader) {
    ScratchDir dir;
    auto done = dir.path() / "done.wav";
    auto cut = dir.path() / "cut.wav";
    std::ofstream(cut) << "old";
    {
        host::WavWriter w(done);
        w.output_level(100 * kMillisecond, 0xC0);
        w.finish(kSecond / 2);
        host::WavWriter unfinished(cut);
        unfinished.output_level(0, 0xC0);
        unfinished.output_level(kSecond, 0x80);
    }
    auto b = read_file(done);
    ASSERT_EQ(b.size(), 44u + 2 * 22050);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 2 * 22050);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(b[22] | b[23] << 8, 1) << "mono";
    EXPECT_EQ(b[34] | b[35] << 8, 16) << "bits";
    EXPECT_EQ(le32(b, 40), 2u * 22050);
    EXPECT_EQ(pcm_at(b, 4409), 0);
    EXPECT_EQ(pcm_at(b, 4411), 0x40 * 256);

    auto c = read_file(cut);
    EXPECT_EQ(std::string(c.begin(), c.end()), "old") << "an unfinished file replaces nothing";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2)
        << "and leaves nothing beside it";
}

TEST(WavWriter, AFailedWriteIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    host::WavWriter w("/dev/full");
    w.output_level(0, 0xC0);
    EXPECT_THROW(w.finish(kSecond), std::runtime_error);
    EXPECT_THROW(host::WavWriter("/nonexistent-dir/x.wav"), std::runtime_error);
}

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
    EXPECT_EQ(empty.options->blaster, std::string());
    EXPECT_EQ(parse({"--blaster=", "--headless"}).options->blaster, std::string());
    EXPECT_EQ(parse({"--blaster", "A220 I5 D1"}).options->blaster, std::string("A220 I5 D1"));
    EXPECT_FALSE(parse({}).options->blaster) << "the host's BLASTER, if any";
    auto card = parse({"--sound-card", "A240 I5 D3", "--wav", "x.wav"});
    ASSERT_TRUE(card.options);
    EXPECT_EQ(card.options->sound_card.base_port, 0x240);
    EXPECT_EQ(card.options->wav, std::filesystem::path("x.wav"));
    auto bad = parse({"--sound-card", "A220 I9"});
    EXPECT_FALSE(bad.options);
    EXPECT_EQ(bad.exit_code, 2);
}

TEST(SoundRun, AWholeRunIsCapturedForItsVirtualLength) {
    struct Case {
        const char* what;
        std::optional<std::string> blaster;
        std::optional<std::string> card;
        const char* sound_line;
    };
    const Case cases[] = {
        {"the default card", std::nullopt, std::nullopt, "done"},
        {"a card set elsewhere", std::nullopt, "A240 I5 D3", "done"},
        {"a base port with a hex letter", std::nullopt, "A2A0 I2 D0", "done"},
        {"BLASTER pointing elsewhere", "A220 I7 D1", "A240 I5 D3", "failed"},
        {"no card", std::nullopt, "none", "failed"},
        {"an empty BLASTER", "", std::nullopt, "failed"},
    };
    unsetenv("BLASTER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        host::Options o = headless_options(dir.path());
        o.wav = dir.path() / "out.wav";
        o.blaster = c.blaster;
        if (c.card) o.sound_card = host::parse_sound_card(*c.card);
        host::Session session(o);
        std::string console;
        session.machine().set_console_sink([&](std::span<const std::uint8_t> bytes) {
            console.append(bytes.begin(), bytes.end());
        });
        EXPECT_EQ(session.run(), 0);
        EXPECT_NE(console.find(std::string("\xFE Initializing sound : ") + c.sound_line + "\r\n"),
                  std::string::npos)
            << console;
        auto wav = read_file(*o.wav);
        auto samples = static_cast<std::uint64_t>(session.machine().now()) * 44100 / kSecond;
        ASSERT_EQ(wav.size(), 44 + 2 * samples);
        EXPECT_EQ(le32(wav, 40), 2 * samples);
    }
}

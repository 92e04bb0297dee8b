#include "host/audio/audio_resampler.h"
#include "host/session/session.h"
#include "host/session/wav_writer.h"
#include "tests/runs/run_support.h"
#include "tests/support/test_files.h"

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

std::int16_t pcm_at(const std::string& b, std::size_t sample) {
    return static_cast<std::int16_t>(le16(b, 44 + 2 * sample));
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
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 2 * 22050);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(le16(b, 22), 1) << "mono";
    EXPECT_EQ(le16(b, 34), 16) << "bits";
    EXPECT_EQ(le32(b, 40), 2u * 22050);
    EXPECT_EQ(pcm_at(b, 4409), 0);
    EXPECT_EQ(pcm_at(b, 4411), 0x40 * 256);

    auto c = read_file(cut);
    EXPECT_EQ(c, "old") << "an unfinished file replaces nothing";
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

TEST(SoundRun, AWholeRunIsCapturedForItsVirtualLength) {
    struct Case {
        const char* what;
        std::optional<std::string> blaster;
        machine::SoundCardConfig card;
        const char* sound_line;
    };
    const Case cases[] = {
        {"the default card", std::nullopt, {}, "done"},
        {"a card set elsewhere", std::nullopt, {true, 0x240, 5, 3}, "done"},
        {"a base port with a hex letter", std::nullopt, {true, 0x2A0, 2, 0}, "done"},
        {"BLASTER pointing elsewhere", "A220 I7 D1", {true, 0x240, 5, 3}, "failed"},
        {"no card", std::nullopt, {false}, "failed"},
        {"an empty BLASTER", "", {}, "failed"},
    };
    unsetenv("BLASTER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        host::Options o = headless_options(dir.path());
        o.wav = dir.path() / "out.wav";
        o.blaster = c.blaster;
        o.sound_card = c.card;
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

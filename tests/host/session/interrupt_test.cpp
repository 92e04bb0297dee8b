// A signal in the middle of a run: the run stops at the next frame, and every capture is a
// valid file holding what ran, or, before the captures began, every file is as it was.
#include "host/session/interrupt.h"
#include "host/session/session.h"
#include "tests/runs/run_support.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

using namespace test_support;

namespace {

// Sends itself SIGINT, as Ctrl+C would, at one monitor frame.
class SignalAtFrame : public machine::DisplayObserver {
  public:
    explicit SignalAtFrame(std::uint64_t frame) : frame_(frame) {}
    void frame_started(const machine::Machine&, std::uint64_t frame) override {
        if (frame == frame_) std::raise(SIGINT);
    }

  private:
    std::uint64_t frame_;
};

} // namespace

TEST(Interrupt, TheCapturesHoldWhatRanAsValidFiles) {
    ScratchDir dir;
    host::Options whole = headless_options(asset_dir());
    whole.trace = dir.path() / "whole.txt";
    run_session(whole);
    const std::string reference = read_file(*whole.trace);

    // In the start-up report, in the scenes, at the last prompt.
    for (std::uint64_t frame : {20u, 3000u, 11100u}) {
        SCOPED_TRACE(frame);
        host::Options o = headless_options(asset_dir());
        o.trace = dir.path() / "t.txt";
        o.wav = dir.path() / "w.wav";
        std::filesystem::remove(*o.trace);
        std::filesystem::remove(*o.wav);
        host::InterruptSignals signals;
        host::Session session(o);
        session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
        SignalAtFrame signal(frame);
        session.machine().add_display_observer(signal);
        try {
            session.run();
            ADD_FAILURE() << "not interrupted";
        } catch (const host::Interrupted& e) {
            EXPECT_NE(e.captures.find("t.txt and "), std::string::npos) << e.captures;
            EXPECT_NE(e.captures.find("w.wav hold the run up to "), std::string::npos)
                << e.captures;
        }
        EXPECT_LT(session.machine().now(), machine::Vga::frame_start(frame + 2))
            << "stopped at the next frame";

        std::string trace = read_file(*o.trace);
        EXPECT_TRUE(trace.empty() || trace.back() == '\n') << "whole lines only";
        EXPECT_EQ(reference.compare(0, trace.size(), trace), 0) << "the start of the whole run";
        std::string wav = read_file(*o.wav);
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "the header says what the file holds";
        EXPECT_EQ(le32(wav, 4), wav.size() - 8);
        auto samples =
            static_cast<std::uint64_t>(session.machine().now()) * 44100 / machine::kSecond;
        EXPECT_EQ(wav.size() - 44, 2 * samples) << "as long as the run was";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  3)
            << "nothing hidden left beside them";
    }
}

TEST(Interrupt, BeforeTheSceneOfStartAtEveryFileStaysAsItWas) {
    ScratchDir dir;
    host::Options o = headless_options(asset_dir());
    o.start_at = 9;
    o.trace = dir.path() / "t.txt";
    o.wav = dir.path() / "w.wav";
    std::ofstream(*o.trace) << "old trace";
    std::ofstream(*o.wav) << "old sound";
    host::InterruptSignals signals;
    host::Session session(o);
    session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
    SignalAtFrame signal(500);
    session.machine().add_display_observer(signal);
    try {
        session.run();
        ADD_FAILURE() << "not interrupted";
    } catch (const host::Interrupted& e) {
        EXPECT_NE(e.captures.find("no capture written"), std::string::npos) << e.captures;
    }
    EXPECT_EQ(read_file(*o.trace), "old trace");
    EXPECT_EQ(read_file(*o.wav), "old sound");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(Interrupt, OutsideItsScopeASignalIsNotNoted) {
    {
        host::InterruptSignals signals;
        std::raise(SIGTERM);
        EXPECT_TRUE(host::InterruptSignals::raised());
        EXPECT_THROW(host::InterruptSignals::check(), host::Interrupted);
    }
    EXPECT_FALSE(host::InterruptSignals::raised()) << "a later run is not interrupted by it";
}

/*
 * Drives the 8237 DMA controller and the sound card's DSP through their I/O ports and checks
 * bytes, interrupts and output levels against the virtual clock. The Dma8237 tests pull bytes
 * straight from the controller, while the Card tests let the card pull them as its samples fall
 * due. A block needs its order kept: reset the DSP, program the DMA channel, then send the play
 * command. Samples reach a recording sink and the end of a block reaches a handler that notes the
 * time, so both can be compared to the nanosecond.
 */
#include "machine/machine.h"
#include "machine/pc.h"

#include <array>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using machine::Machine;
using machine::Nanoseconds;

namespace {

struct LevelRecorder : machine::AudioSink {
    std::vector<std::pair<Nanoseconds, std::uint8_t>> levels;
    void output_level(Nanoseconds time, std::uint8_t sample) override {
        levels.emplace_back(time, sample);
    }
};

// Global because the handler is a plain function with no object to write to. SetUp clears it, or
// times from an earlier test would be counted.
std::vector<Nanoseconds> irq_times;
void card_irq() {
    irq_times.push_back(machine::current_machine().now());
    // End of interrupt to the PIC. Without it IRQ 7 would stay in service and a later block's
    // interrupt would not be delivered.
    port_out(0x20, 0x20);
}

// A machine with the default card (220h, IRQ 7, DMA 1), its line hooked and unmasked.
struct Card : ::testing::Test {
    Machine m;
    machine::MachineScope scope{m};
    LevelRecorder sink;

    void SetUp() override {
        irq_times.clear();
        m.set_audio_sink(&sink);
        m.dos().set_vector(0x0F, m.code_address(card_irq));
        // Clears only bit 7 of the interrupt mask, so IRQ 7 gets through and the other lines keep
        // their setting.
        port_out(0x21, port_in(0x21) & 0x7F);
    }
    void dsp(std::uint8_t byte) {
        // Bit 7 means the DSP is busy. The poll ends because each read moves the virtual clock on
        // by a bus cycle.
        while (port_in(0x22C) & 0x80) {}
        port_out(0x22C, byte);
    }
    void reset_dsp() {
        port_out(0x226, 1);
        port_out(0x226, 0);
    }
    // Channel 1, single read transfer of `count` bytes from `physical`.
    void program_dma(std::uint32_t physical, std::uint16_t count) {
        // The controller counts one less than the number of bytes: 10 bytes are programmed as 9. A
        // count of 0 would wrap to FFFFh, so callers pass at least 1.
        std::uint16_t n = count - 1;
        // Masks channel 1 while its registers are changed; the last write of the method opens it
        // again.
        port_out(0x0A, 5);
        // Resets the flip-flop so that the next byte to 02h is taken as the low one. Each register
        // then gets two bytes, which brings the flip-flop back to low for the next.
        port_out(0x0C, 0);
        port_out(0x0B, 0x49);
        port_out(0x02, static_cast<std::uint8_t>(physical));
        port_out(0x02, static_cast<std::uint8_t>(physical >> 8));
        port_out(0x03, low_byte(n));
        port_out(0x03, high_byte(n));
        port_out(0x83, static_cast<std::uint8_t>(physical >> 16));
        port_out(0x0A, 1);
    }
    // Starts `count` samples at the time constant; returns the time of the first sample.
    Nanoseconds play(std::uint16_t count, std::uint8_t time_constant) {
        // The sample period is 256 less the time constant, in microseconds: 131 gives 125 us, 156
        // gives 100 us and 223 gives 33 us.
        dsp(0x40);
        dsp(time_constant);
        std::uint16_t n = count - 1;
        dsp(0x14);
        dsp(low_byte(n));
        // The wait is written out here instead of calling dsp(), so that the clock is read after
        // the polling and just before the write that starts the block. Otherwise the returned time
        // would be early by the cost of the polls.
        while (port_in(0x22C) & 0x80) {}
        Nanoseconds start = m.now();
        port_out(0x22C, high_byte(n));
        return start;
    }
    void fill(std::uint32_t physical, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            *m.memory().at(static_cast<std::uint32_t>(physical + i)) =
                static_cast<std::uint8_t>(i * 7 + 3);
    }
};

} // namespace

TEST(Dma8237, RegistersGoThroughTheFlipFlopAndEachChannelHasItsPagePort) {
    Machine m;
    machine::MachineScope scope(m);
    const std::uint16_t page_ports[4] = {0x87, 0x83, 0x81, 0x82};
    for (int ch = 0; ch < 4; ++ch) {
        port_out(0x0C, 0);
        // Address and count ports come in pairs, 2 * ch and 2 * ch + 1. Low byte first: channel 2
        // gets 34h and then 14h, which makes 1434h.
        port_out(static_cast<std::uint16_t>(2 * ch), 0x34);
        port_out(static_cast<std::uint16_t>(2 * ch), static_cast<std::uint8_t>(0x12 + ch));
        port_out(static_cast<std::uint16_t>(2 * ch + 1), 0x78);
        port_out(static_cast<std::uint16_t>(2 * ch + 1), 0x56);
        port_out(page_ports[ch], static_cast<std::uint8_t>(0x0A + ch));
    }
    for (int ch = 0; ch < 4; ++ch) {
        const auto& c = m.dma().channel(ch);
        EXPECT_EQ(c.address, 0x1234 + 0x100 * ch) << ch;
        EXPECT_EQ(c.count, 0x5678) << ch;
        EXPECT_EQ(c.page, 0x0A + ch) << ch;
        EXPECT_TRUE(c.masked) << ch;
    }
    // Reads go through the same flip-flop, so 5678h comes back as 78h and then 56h. The page port
    // has no flip-flop and gives its one byte, 0Bh for channel 1.
    port_out(0x0C, 0);
    EXPECT_EQ(port_in(0x03), 0x78);
    EXPECT_EQ(port_in(0x03), 0x56);
    EXPECT_EQ(port_in(0x83), 0x0B);
}

TEST(Dma8237, AddressWrapsInsideItsPageAndTerminalCountMasksTheChannel) {
    Machine m;
    machine::MachineScope scope(m);
    for (std::uint32_t a : {0x2FFFEu, 0x2FFFFu, 0x20000u, 0x20001u, 0x30000u})
        *m.memory().at(a) = static_cast<std::uint8_t>(a);
    port_out(0x0B, 0x49);
    port_out(0x0C, 0);
    port_out(0x02, 0xFE);
    port_out(0x02, 0xFF);
    port_out(0x03, 3); // four bytes
    port_out(0x03, 0);
    port_out(0x83, 2);
    EXPECT_FALSE(m.dma().transfer_to_device(1)) << "still masked";
    port_out(0x0A, 1);
    std::vector<int> got;
    while (auto b = m.dma().transfer_to_device(1)) got.push_back(*b);
    EXPECT_EQ(got, (std::vector<int>{0xFE, 0xFF, 0x00, 0x01})) << "no carry into the page";
    EXPECT_EQ(m.dma().channel(1).page, 2);
    // The count goes 3, 2, 1, 0 and then wraps to FFFFh on the fourth byte; that wrap is the
    // terminal count.
    EXPECT_EQ(m.dma().channel(1).count, 0xFFFF);
    EXPECT_TRUE(m.dma().channel(1).masked);
    // Bit 1 of the status is channel 1's terminal count. The first read clears it, which is why
    // the second finds 0.
    EXPECT_EQ(port_in(0x08) & 0x0F, 0x02);
    EXPECT_EQ(port_in(0x08) & 0x0F, 0x00) << "reading the status clears terminal count";

    port_out(0x0B, 0x59); // auto-initialise: the channel starts over instead
    // No write to 0Ch is needed here: the bytes so far went out in pairs, so the flip-flop is at
    // the low byte.
    port_out(0x02, 0xFE);
    port_out(0x02, 0xFF);
    port_out(0x03, 3);
    port_out(0x03, 0);
    port_out(0x0A, 1);
    // Four transfers use up the programmed count exactly, so the address and count checked below
    // are the reloaded ones and not merely untouched.
    for (int i = 0; i < 4; ++i) m.dma().transfer_to_device(1);
    EXPECT_FALSE(m.dma().channel(1).masked);
    EXPECT_EQ(m.dma().physical_address(1), 0x2FFFEu);
    EXPECT_EQ(m.dma().channel(1).count, 3);
}

TEST_F(Card, ResetAnswersAaAndTheStatusBitsFollow) {
    EXPECT_FALSE(port_in(0x22E) & 0x80) << "nothing waiting before a reset";
    port_out(0x226, 1);
    EXPECT_TRUE(port_in(0x22C) & 0x80) << "busy while held in reset";
    port_out(0x226, 0);
    EXPECT_FALSE(port_in(0x22C) & 0x80);
    EXPECT_TRUE(port_in(0x22E) & 0x80);
    // Reading the data port takes the waiting byte, so the data-available bit is clear in the
    // check that follows.
    EXPECT_EQ(port_in(0x22A), 0xAA);
    EXPECT_FALSE(port_in(0x22E) & 0x80);
}

TEST_F(Card, SingleCycleTransferPlaysEachByteOnTimeAndInterruptsAtTheEnd) {
    constexpr std::uint32_t kBuffer = 0x23456;
    fill(kBuffer, 10);
    reset_dsp();
    program_dma(kBuffer, 10);
    dsp(0xD3); // speaker off does not gate the output
    Nanoseconds t0 = play(10, 131);
    constexpr Nanoseconds kPeriod = 125'000;

    // Half way through the fourth sample the DMA count shows four bytes taken.
    m.advance_to(t0 + 3 * kPeriod + kPeriod / 2 - 1000);
    // This write takes the 1000 ns left out above. Bytes were taken at 0, 1, 2 and 3 periods, so
    // the count has gone from 9 to 5, read as low byte 5 and high byte 0.
    port_out(0x0C, 0);
    EXPECT_EQ(port_in(0x03), 5);
    EXPECT_EQ(port_in(0x03), 0);

    m.advance_to(t0 + 10 * kPeriod - 1);
    EXPECT_TRUE(irq_times.empty());
    m.advance_to(t0 + 20 * kPeriod);
    ASSERT_EQ(irq_times.size(), 1u);
    EXPECT_EQ(irq_times[0], t0 + 10 * kPeriod);

    // Ten samples and the return to silence. The last sample starts at 9 periods, the interrupt
    // comes at 10 and the 80h level at 11.
    ASSERT_EQ(sink.levels.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(sink.levels[i].first, t0 + static_cast<Nanoseconds>(i) * kPeriod);
        EXPECT_EQ(sink.levels[i].second, static_cast<std::uint8_t>(i * 7 + 3));
    }
    EXPECT_EQ(sink.levels[10], std::make_pair(t0 + 11 * kPeriod, std::uint8_t{0x80}))
        << "the last sample holds one more period, then silence";
    EXPECT_TRUE(m.dma().channel(1).masked);
    EXPECT_EQ(m.dma().channel(1).count, 0xFFFF);
}

TEST_F(Card, HaltStopsMidBlockWithoutInterruptAndAnUnacknowledgedLineStaysQuiet) {
    fill(0x30000, 100);
    reset_dsp();
    program_dma(0x30000, 100);
    Nanoseconds t0 = play(100, 223); // 33 us per sample
    // 330.5 us into the block samples 0 to 10 have started, so eleven levels are recorded and the
    // halt adds a twelfth, the silence.
    m.advance_to(t0 + 10 * 33'000 + 500);
    dsp(0xD0);
    Nanoseconds halted = m.now() - 1000; // the write happened before its bus cycle
    m.advance(machine::kSecond);
    EXPECT_TRUE(irq_times.empty());
    ASSERT_EQ(sink.levels.size(), 12u);
    EXPECT_EQ(sink.levels.back(), std::make_pair(halted, std::uint8_t{0x80}));
    EXPECT_FALSE(m.sound_card()->playing());

    // Two blocks without reset or acknowledge between them: the line rises only once.
    program_dma(0x30000, 2);
    play(2, 223);
    m.advance(machine::kSecond);
    program_dma(0x30000, 2);
    play(2, 223);
    m.advance(machine::kSecond);
    // Two more blocks have ended, but the line was still up from the first of them, so the PIC saw
    // no new edge.
    EXPECT_EQ(irq_times.size(), 1u);
    port_in(0x22E); // acknowledge
    program_dma(0x30000, 2);
    play(2, 223);
    m.advance(machine::kSecond);
    EXPECT_EQ(irq_times.size(), 2u);
}

TEST_F(Card, AMaskedChannelStallsTheTransferUntilItIsUnmasked) {
    fill(0x30000, 4);
    reset_dsp();
    program_dma(0x30000, 4);
    // program_dma left the channel open, so it is masked again before the block starts.
    port_out(0x0A, 5);
    Nanoseconds t0 = play(4, 156); // 100 us per sample
    m.advance_to(t0 + 1'000'000);
    EXPECT_TRUE(sink.levels.empty());
    EXPECT_TRUE(irq_times.empty());
    // Taken before the unmasking write, because the first sample is expected at the start of that
    // bus cycle and not at its end.
    Nanoseconds unmasked = m.now();
    port_out(0x0A, 1);
    m.advance(machine::kSecond);
    ASSERT_EQ(sink.levels.size(), 5u);
    EXPECT_EQ(sink.levels[0].first, unmasked);
    ASSERT_EQ(irq_times.size(), 1u);
    EXPECT_EQ(irq_times[0], unmasked + 400'000);
}

// A run of transfers gives the bytes and leaves the channel as that many single ones do:
// up, down, verify, auto-initialised or stopped at the terminal count, across the page's end.
TEST(Dma8237, ARunOfTransfersMatchesSingleOnes) {
    struct Channel {
        std::vector<int> bytes;
        std::uint16_t address, count;
        bool masked;
        std::uint8_t status;
        bool operator==(const Channel&) const = default;
    };
    // Sets up the same five-byte transfer on a new machine and takes up to `n` bytes, in one run
    // or singly, so that the two results differ only if the two paths do.
    auto transfer = [](std::uint8_t mode, std::size_t n, bool run) {
        Machine m;
        machine::MachineScope scope(m);
        for (std::uint32_t a = 0x2FFF0; a < 0x30010; ++a)
            *m.memory().at(a) = static_cast<std::uint8_t>(a * 3);
        port_out(0x0B, mode);
        port_out(0x0C, 0);
        // Starts at 2FFFDh, so going up the first three bytes reach the page's end and the last
        // two come from its beginning.
        port_out(0x02, 0xFD);
        port_out(0x02, 0xFF);
        port_out(0x03, 4); // five bytes
        port_out(0x03, 0);
        port_out(0x83, 2);
        port_out(0x0A, 1);
        Channel c;
        if (run) {
            std::vector<std::uint8_t> out(n);
            // Shrinks the buffer to the number of bytes really delivered, which is less than `n`
            // when the channel stops at its terminal count.
            out.resize(m.dma().transfer_run_to_device(1, out));
            c.bytes.assign(out.begin(), out.end());
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                auto b = m.dma().transfer_to_device(1);
                if (!b) break;
                c.bytes.push_back(*b);
            }
        }
        c.address = m.dma().channel(1).address;
        c.count = m.dma().channel(1).count;
        c.masked = m.dma().channel(1).masked;
        c.status = m.dma().terminal_counts();
        return c;
    };
    // Bit 5 of the mode counts the address down and bit 4 auto-initialises; 41h is verify. The
    // lengths stop short of the five-byte block, end on it and go past it, and 12 bytes pass the
    // terminal count twice where the channel reloads.
    for (std::uint8_t mode : std::array<std::uint8_t, 5>{0x49, 0x59, 0x69, 0x79, 0x41}) {
        for (std::size_t n : {1u, 4u, 5u, 6u, 12u}) {
            EXPECT_TRUE(transfer(mode, n, true) == transfer(mode, n, false))
                << "mode " << int{mode} << ", " << n << " bytes";
        }
    }
}

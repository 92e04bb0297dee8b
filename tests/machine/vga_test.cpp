/*
 * Drives the emulated VGA through its ports, the BIOS mode call and DOS console output, and checks
 * its frame timing by arithmetic alone. Where the free functions such as port_out and peek are
 * used, a MachineScope comes first, because they take no machine argument. Timing is virtual, so
 * the expected times are exact or tightly bounded.
 */
#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

using machine::Machine;
using machine::Vga;

TEST(Vga, DacTakesSixBitComponentsAndTheIndexCanBeRewritten) {
    Machine m;
    machine::MachineScope scope(m);
    port_out(0x3C8, 10);
    // Entry 10 starts at dac[30], three components to an entry. Only two are written, so the index
    // write below has to drop the half-finished entry.
    port_out(0x3C9, 255 >> 2);
    port_out(0x3C9, 128 >> 2);
    port_out(0x3C8, 20); // a new index restarts the component count
    port_out(0x3C9, 1);
    port_out(0x3C9, 2);
    port_out(0x3C9, 3);
    port_out(0x3C9, 4); // auto-increment to entry 21
    const auto& dac = m.vga().dac();
    EXPECT_EQ(dac[30], 63);
    EXPECT_EQ(dac[31], 32);
    EXPECT_EQ(dac[60], 1);
    EXPECT_EQ(dac[61], 2);
    EXPECT_EQ(dac[62], 3);
    EXPECT_EQ(dac[63], 4);
    port_out(0x3C8, 0);
    // Only the low six bits are kept, so 0xFF reads back as 0x3F.
    port_out(0x3C9, 0xFF);
    EXPECT_EQ(m.vga().dac()[0], 0x3F);
}

TEST(Vga, RetraceComesAt70HzAndLastsAbout64Microseconds) {
    EXPECT_EQ(Vga::frame_start(0), 0);
    EXPECT_EQ(Vga::frame_start(1007),
              14'368'000'000); // 1007 frames of 800 x 449 dots at 25.175 MHz
    EXPECT_TRUE(Vga::in_retrace(0));
    EXPECT_TRUE(Vga::in_retrace(63'000));
    EXPECT_FALSE(Vga::in_retrace(64'000));
    machine::Nanoseconds f1 = Vga::frame_start(1);
    // Inside the retrace the next change is its end; at 100'000 ns it is over, so the next change
    // is the start of frame 1.
    EXPECT_EQ(Vga::next_status_change(10), Vga::kRetraceLength);
    EXPECT_EQ(Vga::next_status_change(100'000), f1);
    EXPECT_EQ(Vga::frame_at(f1 - 1), 0u);
    EXPECT_EQ(Vga::frame_at(f1), 1u);
}

// The frame arithmetic changes how it divides past about 106 days and 4 days of virtual time;
// the frames stay where they were on either side of both.
TEST(Vga, FramesStayExactOnLongRuns) {
    // The largest frame number and the largest time whose products with 14'368'000'000 and 1007
    // still fit in 64 bits. The loops step across both limits.
    constexpr std::int64_t kFrames = INT64_MAX / 14'368'000'000, kTime = INT64_MAX / 1007;
    for (std::uint64_t frame : {std::uint64_t{1} << 20, std::uint64_t(kFrames) - 1,
                                std::uint64_t(kFrames), std::uint64_t(kFrames) + 1}) {
        // The 128-bit product cannot overflow here, so it serves as the reference on both sides of
        // the limit.
        __extension__ using Wide = __int128;
        EXPECT_EQ(Vga::frame_start(frame),
                  static_cast<machine::Nanoseconds>(Wide{frame} * 14'368'000'000 / 1007));
        EXPECT_EQ(Vga::frame_at(Vga::frame_start(frame)), frame);
        EXPECT_EQ(Vga::frame_at(Vga::frame_start(frame) - 1), frame - 1);
    }
    for (machine::Nanoseconds t : {kTime - 1, kTime, kTime + 1}) {
        std::uint64_t k = Vga::frame_at(t);
        // These times need not be frame starts, so the test only asks that frame k contains t.
        EXPECT_LE(Vga::frame_start(k), t);
        EXPECT_GT(Vga::frame_start(k + 1), t);
    }
}

namespace {
// Bit 3 of port 3DAh is set during vertical retrace. The first loop waits out a retrace already
// under way; without it, a call made inside one would return at once. The reads themselves must
// advance the clock, or neither loop would end.
void wait_retrace_by_ports() {
    while (port_in(0x3DA) & 8) {}
    while (!(port_in(0x3DA) & 8)) {}
}
} // namespace

TEST(Vga, WaitCalledInsideARetraceReturnsAtTheNextOne) {
    Machine m;
    machine::MachineScope scope(m);
    m.advance_to(Vga::frame_start(3) + 10'000); // inside the retrace of frame 3
    wait_retrace_by_ports();
    EXPECT_GE(m.now(), Vga::frame_start(4));
    EXPECT_LT(m.now(), Vga::frame_start(4) + 3'000);
    // One count for the wait, although the polling saw the bit set in both frame 3 and frame 4.
    EXPECT_EQ(m.retraces_observed(), 1u);
    wait_retrace_by_ports();
    EXPECT_GE(m.now(), Vga::frame_start(5));
    EXPECT_LT(m.now(), Vga::frame_start(5) + 3'000);
    EXPECT_EQ(m.retraces_observed(), 2u);
}

TEST(Vga, ModeSetClearsDisplayMemory) {
    Machine m;
    machine::MachineScope scope(m);
    poke({0xA000, 100}, 7);
    int10_set_mode(0x13);
    EXPECT_EQ(peek({0xA000, 100}), 0);
    EXPECT_EQ(m.vga().mode(), Vga::Mode::Graphics320x200);
    EXPECT_EQ(m.vga().dac()[3 * 15], 63); // the BIOS colour table: entry 15 white
    int10_set_mode(0x03);
    EXPECT_EQ(peek({0xB800, 0}), ' ');
    EXPECT_EQ(peek({0xB800, 1}), 0x07);
}

TEST(Console, TextGoesToTheScreenWithCursorAndToTheMirror) {
    Machine m;
    machine::MachineScope scope(m);
    std::string mirrored;
    m.set_console_sink(
        [&](std::span<const std::uint8_t> b) { mirrored.append(b.begin(), b.end()); });
    std::string text = "\r\nAB\r\nC";
    int21_write_console({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(mirrored, text);
    // A row is 160 bytes, so offset 160 is row 1, column 0, and 320 is row 2, column 0.
    EXPECT_EQ(peek({0xB800, 160}), 'A');
    EXPECT_EQ(peek({0xB800, 162}), 'B');
    EXPECT_EQ(peek({0xB800, 320}), 'C');
    EXPECT_EQ(m.vga().cursor_row(), 2);
    EXPECT_EQ(m.vga().cursor_column(), 1);
}

/*
 * Checks how the sound unit starts up from a BLASTER value and how it lets go of the hardware.
 * sound_init takes base port, interrupt line and DMA channel from the text, probes the DSP when
 * those values pass, and takes over the interrupt vector and mask bit only once a card has
 * answered. sound_done has to undo that, and sound_play and sound_stop must stay off the ports
 * while sound_ok is 0. Each case builds a fresh SoundMachine, whose port trace, vectors and
 * interrupt mask are compared before and after.
 */
#include "tests/sound/sound_fixture.h"

#include "machine/pc.h"

#include <gtest/gtest.h>

#include <array>

using namespace sound_test;
using Trace = std::vector<std::string>;

namespace {

std::array<FarPtr, 8> irq_vectors(const machine::Machine& m) {
    std::array<FarPtr, 8> v;
    for (int n = 0; n < 8; ++n) v[n] = m.dos().get_vector(static_cast<std::uint8_t>(8 + n));
    return v;
}

machine::SoundCardConfig card_at(std::uint16_t base, std::uint8_t irq, std::uint8_t dma) {
    return {true, base, irq, dma};
}

} // namespace

TEST(SoundInit, BlasterValues) {
    struct Case {
        const char* value;
        machine::SoundCardConfig card;
        std::uint16_t base;
        std::uint8_t irq, dma;
        bool ok;
        bool probed;
    };
    // A digit counts as its character code less 48, and earlier digits move up by 16. I10
    // therefore gives 1 * 16 + 0 = 16, and IA gives 65 - 48 = 17, both refused as lines. In A2G0
    // the G is worth 23, so the port is 2 * 256 + 23 * 16 + 0 = 370h. That passes the checks on
    // the values, and only the probe fails. A missing D leaves channel 0, which is accepted.
    const Case cases[] = {
        {"A220 I5 D1", card_at(0x220, 5, 1), 0x220, 5, 1, true, true},
        {"A240 I7 D1 T3", card_at(0x240, 7, 1), 0x240, 7, 1, true, true},
        {"A220 I5 D1 H5 P330 T6", card_at(0x220, 5, 1), 0x220, 5, 1, true, true},
        {"T6 I5 P330 A220", card_at(0x220, 5, 1), 0x220, 5, 0, true, true},
        {"A220", card_at(0x220, 7, 1), 0x220, 0, 0, false, false}, // no line: refused
        {"D1A220", card_at(0x220, 7, 1), 0, 0, 1, false, false},   // the A is skipped
        {"a220 i5 d1", card_at(0x220, 5, 1), 0, 0, 0, false, false},
        {"I5 D1", card_at(0x220, 5, 1), 0, 5, 1, false, false}, // no A: no probe
        {"A220 I10 D1", card_at(0x220, 7, 1), 0x220, 0x10, 1, false, false},
        {"A220 I1 D1", card_at(0x220, 7, 1), 0x220, 1, 1, false, false}, // the keyboard's line
        {"A220 I5 D5", card_at(0x220, 5, 1), 0x220, 5, 5, false, false}, // a 16-bit channel
        {"A220 I5 D", card_at(0x220, 5, 1), 0x220, 5, 0, true, true},    // D at the end: 0
        {"A220 I", card_at(0x220, 5, 1), 0x220, 0, 0, false, false},     // I at the end: 0
        {"A", card_at(0x220, 5, 1), 0, 0, 0, false, false},
        // Hex letters in the base port, either case; the line and the channel stay decimal.
        {"A2A0 I7 D1", card_at(0x2A0, 7, 1), 0x2A0, 7, 1, true, true},
        {"A2e0 I5 D1", card_at(0x2E0, 5, 1), 0x2E0, 5, 1, true, true},
        {"A2G0 I5 D1", card_at(0x220, 5, 1), 0x370, 5, 1, false, true}, // G: code - 48
        {"A220 IA D1", card_at(0x220, 5, 1), 0x220, 17, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SoundMachine s(c.value, c.card);
        auto vectors = irq_vectors(s.m);
        std::uint8_t mask = s.m.pic().imr();
        sound_init();
        EXPECT_EQ(base_port, c.base);
        EXPECT_EQ(irq_line, c.irq);
        EXPECT_EQ(dma_channel, c.dma);
        EXPECT_EQ(sound_ok, c.ok ? 1 : 0);
        EXPECT_EQ(s.trace.empty(), !c.probed) << "ports touched only by a probe";
        // A refused setting must leave vectors and mask as they were, whether the text or the
        // probe failed it. The derived ports below are checked only for a card that was found.
        if (!c.ok) {
            EXPECT_EQ(irq_vectors(s.m), vectors);
            EXPECT_EQ(s.m.pic().imr(), mask);
            continue;
        }
        EXPECT_EQ(reset_port, c.base + 0x6);
        EXPECT_EQ(read_data_port, c.base + 0xA);
        // The DSP uses one port for both: a read tells whether it can take a byte, a write
        // delivers the byte.
        EXPECT_EQ(write_port, c.base + 0xC);
        EXPECT_EQ(write_status_port, c.base + 0xC);
        EXPECT_EQ(read_status_port, c.base + 0xE);
        EXPECT_EQ(irq_mask_bit, 1 << c.irq);
        EXPECT_EQ(s.m.dos().get_vector(static_cast<std::uint8_t>(8 + c.irq)),
                  code_address(sound_irq_handler));
        EXPECT_EQ(saved_vector, vectors[c.irq]);
        EXPECT_EQ(s.m.pic().imr(), mask & ~irq_mask_bit);
    }
}

TEST(SoundInit, SetUpAndReleaseGoThroughThePortsInOrder) {
    SoundMachine s("A220 I5 D1", card_at(0x220, 5, 1));
    FarPtr old = s.m.dos().get_vector(0x0D);
    Nanoseconds t0 = s.m.now();
    sound_init();
    EXPECT_GE(s.m.now() - t0, 20 * machine::kMillisecond) << "two BIOS waits of 10 ms";
    std::uint8_t open = s.m.pic().imr() | 0x20; // as it was
    char unmask[16];
    std::snprintf(unmask, sizeof unmask, "out 21 %02X", open & ~0x20);
    // The first four accesses are the reset pulse, the status read and the read of the DSP's
    // answer. Then come an end of interrupt, the read and rewrite of the mask, and D1h, which
    // turns the speaker on. The DSP's write status is read before the command goes out.
    EXPECT_EQ(s.take_trace(), (Trace{"out 226 01", "out 226 00", "in 22E", "in 22A", "out 20 20",
                                     "in 21", unmask, "in 22C", "out 22C D1"}));
    EXPECT_TRUE(s.m.sound_card()->speaker_on());

    sound_done();
    char mask[16];
    std::snprintf(mask, sizeof mask, "out 21 %02X", open);
    EXPECT_EQ(s.take_trace(), (Trace{"in 22C", "out 22C D0", "in 21", mask, "out 20 20"}));
    EXPECT_EQ(s.m.dos().get_vector(0x0D), old);
    EXPECT_EQ(s.m.pic().imr(), open);
    EXPECT_EQ(sound_ok, 1) << "nothing sets it false again";
}

TEST(SoundInit, ReleaseLeavesTheLinesMaskAsItWas) {
    struct Case {
        std::uint8_t irq;
        std::uint8_t mask_before;
    };
    const Case cases[] = {
        {2, 0xB8}, {6, 0xB8}, {7, 0xB8}, // the mask at start: lines 2 and 6 open, 7 masked
        {3, 0x00}, {5, 0xFF}, {2, 0x04}, {4, 0xEF},
    };
    for (const Case& c : cases) {
        char blaster[16];
        std::snprintf(blaster, sizeof blaster, "A220 I%u D1", unsigned{c.irq});
        SCOPED_TRACE(testing::Message() << blaster << ", mask " << int{c.mask_before});
        SoundMachine s(std::string(blaster), card_at(0x220, c.irq, 1));
        s.m.pic().write(0x21, c.mask_before);
        sound_init();
        ASSERT_EQ(sound_ok, 1);
        EXPECT_EQ(s.m.pic().imr(), c.mask_before & ~(1 << c.irq)) << "the line open while it plays";
        s.m.pic().write(0x21, s.m.pic().imr() ^ 0x01); // another line changes meanwhile
        sound_done();
        EXPECT_EQ(s.m.pic().imr(), c.mask_before ^ 0x01);
    }
}

TEST(SoundInit, ProbeFindsNoCardWhereNoneAnswers) {
    struct Case {
        const char* what;
        machine::SoundCardConfig card;
    };
    const Case cases[] = {{"no card at all", {false, 0x220, 7, 1}},
                          {"a card at 240h", card_at(0x240, 7, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundMachine s("A220 I7 D1", c.card);
        auto vectors = irq_vectors(s.m);
        std::uint8_t mask = s.m.pic().imr();
        sound_init();
        EXPECT_EQ(sound_ok, 0);
        // The same four accesses open a successful start. Without the expected answer nothing
        // follows them: no mask change and no speaker command.
        EXPECT_EQ(s.take_trace(), (Trace{"out 226 01", "out 226 00", "in 22E", "in 22A"}));
        sound_play({0x2000, 0}, 1000, 8000);
        sound_stop();
        EXPECT_TRUE(s.take_trace().empty());
        sound_done();
        // The end of interrupt is sent even when no card was found, but the DSP and the mask are
        // left alone.
        EXPECT_EQ(s.take_trace(), (Trace{"out 20 20"}));
        EXPECT_EQ(irq_vectors(s.m), vectors);
        EXPECT_EQ(s.m.pic().imr(), mask);
    }
}

TEST(SoundInit, WithoutBlasterNoPortIsTouched) {
    struct Case {
        const char* what;
        std::optional<std::string> blaster;
        machine::SoundCardConfig card;
    };
    const Case cases[] = {{"absent", std::nullopt, {false, 0x220, 7, 1}},
                          {"empty, with a card", "", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundMachine s(c.blaster, c.card);
        auto vectors = irq_vectors(s.m);
        std::uint8_t mask = s.m.pic().imr();
        // With no base port there is nothing to probe, so even the reset pulse is missing from the
        // trace.
        sound_init();
        sound_play({0x2000, 0}, 1000, 8000);
        sound_stop();
        EXPECT_EQ(sound_ok, 0);
        EXPECT_TRUE(s.take_trace().empty());
        sound_done();
        EXPECT_EQ(s.take_trace(), (Trace{"out 20 20"}));
        EXPECT_EQ(irq_vectors(s.m), vectors);
        EXPECT_EQ(s.m.pic().imr(), mask);
    }
}

/*
 * Follows sound from sound_play through the DSP and DMA ports to the samples the card puts out. A
 * buffer is played in blocks of at most 1000 bytes: sound_play starts the first, and the card's
 * interrupt at the end of each block starts the next, going back to offset 0 after the last. The
 * tests compare the port trace, the blocks picked out by SoundMachine and the output levels with
 * the bytes in memory. Time passes only as the machine is advanced or ports are accessed, so gaps
 * can be checked to the microsecond.
 */
#include "tests/sound/sound_fixture.h"

#include <gtest/gtest.h>

using namespace sound_test;
using Trace = std::vector<std::string>;

namespace {

constexpr Nanoseconds kUs = machine::kMicrosecond;
// From the card's interrupt to the first sample of the next block: the EOI, the reset
// pulse, 40h and the time constant, nine DMA writes, 14h and the length (1 us a port).
constexpr Nanoseconds kHandlerLatency = 21 * kUs;

// The accesses made by sound_init are taken out of the trace here, so each test sees only those of
// its own calls.
struct Playing : ::testing::Test {
    SoundMachine s{"A220 I7 D1"};
    void SetUp() override {
        sound_init();
        ASSERT_EQ(sound_ok, 1);
        s.take_trace();
    }
    // The samples played from the first one at or after `from`, silence left out.
    std::vector<std::uint8_t> samples_from(Nanoseconds from) const {
        // 80h is the middle level of unsigned 8-bit sound. The fill pattern stays between 1 and
        // 55, so no sample of a filled buffer is lost by leaving 80h out.
        std::vector<std::uint8_t> out;
        for (auto [t, v] : s.levels)
            if (t >= from && v != 0x80) out.push_back(v);
        return out;
    }
};

} // namespace

TEST_F(Playing, MusicBlockGoesThroughDspAndDmaPortsInOrder) {
    s.fill({0x2000, 0}, 59248);
    sound_play({0x2000, 0}, 59248, 8000);
    // 2000:0 is linear 20000h, sent as page 02 and offset 0000. The count is the length less one,
    // 999 = 3E7h, low byte first, for the DMA controller and the DSP alike. The time constant is
    // 256 - 1000000 / 8000 = 131. The channel is masked while its registers change and opened
    // again before 14h starts the transfer.
    EXPECT_EQ(
        s.take_trace(),
        (Trace{"out 226 01", "out 226 00",                           // reset, no wait
               "in 22C",     "out 22C 40", "in 22C",   "out 22C 83", // time constant 131
               "out A 05",   "out C 00",   "out B 49", "out 2 00",   "out 2 00", "out 3 E7",
               "out 3 03",   "out 83 02",  "out A 01", // channel 1
               "in 22C",     "out 22C 14", "in 22C",   "out 22C E7", "in 22C",   "out 22C 03"}));
    // The position moves on when a block is started, not when it ends, so it already names the
    // next block.
    EXPECT_EQ(play_pos, 1000);
    EXPECT_EQ(s.m.sound_card()->time_constant(), 0x83);
}

TEST_F(Playing, BlockAddressesOfSegmentExamples) {
    struct Case {
        FarPtr buffer;
        std::uint32_t first, second;
    };
    // 1FFF:0010 is 1FFF0h + 10h = 20000h, so the offset must be added before the page is split
    // off. The second block lies 1000 = 3E8h further on.
    const Case cases[] = {{{0x1234, 0}, 0x12340, 0x12728}, {{0x1FFF, 0x10}, 0x20000, 0x203E8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        s.blocks.clear();
        sound_play(c.buffer, 4000, 30000);
        s.run_until_blocks(2);
        sound_stop();
        EXPECT_EQ(s.blocks[0].address, c.first);
        EXPECT_EQ(s.blocks[1].address, c.second);
        // 1000000 / 30000 is cut to 33 microseconds a sample, and 256 - 33 = 223 = DFh.
        EXPECT_EQ(s.blocks[0].time_constant, 0xDF);
    }
}

TEST(Playback, OtherChannelsUseTheirOwnDmaPorts) {
    struct Case {
        std::uint8_t channel;
        Trace dma;
    };
    // Channel n has its address at port 2n and its count at 2n + 1, but the page ports follow no
    // such rule. The buffer at 12340h gives page 01 and offset 2340h, sent as 40 and then 23.
    const Case cases[] = {
        {0,
         {"out A 04", "out C 00", "out B 48", "out 0 40", "out 0 23", "out 1 E7", "out 1 03",
          "out 87 01", "out A 00"}},
        {2,
         {"out A 06", "out C 00", "out B 4A", "out 4 40", "out 4 23", "out 5 E7", "out 5 03",
          "out 81 01", "out A 02"}},
        {3,
         {"out A 07", "out C 00", "out B 4B", "out 6 40", "out 6 23", "out 7 E7", "out 7 03",
          "out 82 01", "out A 03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.channel});
        std::string blaster = "A220 I7 D" + std::to_string(c.channel);
        SoundMachine s(blaster, {true, 0x220, 7, c.channel});
        sound_init();
        s.take_trace();
        s.fill({0x1234, 0}, 1000);
        sound_play({0x1234, 0}, 1000, 8000);
        Trace t = s.take_trace();
        // Two accesses reset the DSP and four set the time constant; nine go to the DMA
        // controller, and six send 14h with the length. Entries 6 to 14 are thus the DMA part.
        ASSERT_EQ(t.size(), 21u);
        Trace dma(t.begin() + 6, t.begin() + 15);
        EXPECT_EQ(dma, c.dma);
        s.run_until_blocks(2);
        EXPECT_EQ(s.blocks[1].time - s.blocks[0].time, 1000 * 125 * kUs + kHandlerLatency)
            << "the card pulls through the channel it is set to";
    }
}

TEST_F(Playing, MusicLoopsEverySixtyInterruptsWithoutAGap) {
    const FarPtr music{0x2000, 0};
    s.fill(music, 59248);
    sound_play(music, 59248, 8000);
    // 59 blocks of 1000 and one of 248 make a loop. Waiting for the 62nd block to start means the
    // 61st has been played in full, which the sample check below needs.
    s.run_until_blocks(62);
    for (std::size_t k = 0; k < 59; ++k) {
        EXPECT_EQ(s.blocks[k].address, 0x20000u + 1000 * k) << k;
        EXPECT_EQ(s.blocks[k].count, 1000) << k;
    }
    EXPECT_EQ(s.blocks[59].address, 0x20000u + 59000);
    EXPECT_EQ(s.blocks[59].count, 248) << "DSP length and DMA count 247";
    EXPECT_EQ(s.blocks[60].address, 0x20000u) << "the 61st block starts the loop again";
    EXPECT_EQ(s.blocks[60].count, 1000);
    EXPECT_EQ(s.blocks[60].time - s.blocks[0].time, 59248 * 125 * kUs + 60 * kHandlerLatency)
        << "one loop: 7.406 s of samples and 60 interrupts";

    std::vector<std::uint8_t> loop = samples_from(s.blocks[0].time);
    loop.resize(59248 + 1000);
    // The index wraps at 59248, so the last 1000 samples must be the start of the buffer again.
    for (std::size_t i = 0; i < loop.size(); ++i)
        ASSERT_EQ(loop[i], s.byte_at(static_cast<std::uint32_t>(0x20000 + i % 59248)))
            << "sample " << i;
    for (auto [t, v] : s.levels) ASSERT_NE(v, 0x80) << "no silence between blocks, at " << t;
}

TEST_F(Playing, NoiseLoopsInSixtyFourBlocks) {
    const FarPtr noise{0x3000, 0};
    s.fill(noise, 64000);
    sound_play(noise, 64000, 30000);
    // 64000 divides evenly into 64 blocks, so block 64 must be the start of the loop and not an
    // empty remainder.
    s.run_until_blocks(66);
    for (std::size_t k = 0; k < 64; ++k) {
        EXPECT_EQ(s.blocks[k].address, 0x30000u + 1000 * k) << k;
        EXPECT_EQ(s.blocks[k].count, 1000) << k;
        EXPECT_EQ(s.blocks[k + 1].time - s.blocks[k].time, 1000 * 33 * kUs + kHandlerLatency) << k;
    }
    EXPECT_EQ(s.blocks[64].address, 0x30000u);
    EXPECT_EQ(s.blocks[65].address, 0x30000u + 1000);
    std::vector<std::uint8_t> loop = samples_from(s.blocks[0].time);
    ASSERT_GE(loop.size(), 64000u);
    for (std::size_t i = 0; i < 64000; ++i)
        ASSERT_EQ(loop[i], s.byte_at(static_cast<std::uint32_t>(0x30000 + i))) << i;
}

TEST_F(Playing, ABufferOfOneBlockOrLessRestartsAtZeroEachTime) {
    // 1000 is the edge: a buffer of exactly one block must not leave a second one to play.
    for (std::uint16_t length : {std::uint16_t{1000}, std::uint16_t{600}}) {
        SCOPED_TRACE(length);
        s.blocks.clear();
        sound_play({0x2000, 0}, length, 8000);
        s.run_until_blocks(3);
        sound_stop();
        for (const Block& b : s.blocks) {
            EXPECT_EQ(b.address, 0x20000u);
            EXPECT_EQ(b.count, length);
        }
        EXPECT_EQ(play_pos, 0);
    }
}

TEST_F(Playing, StopHaltsAtOnceAndALaterPlayStartsAfresh) {
    s.fill({0x2000, 0}, 59248);
    s.fill({0x3000, 0}, 64000);
    sound_play({0x2000, 0}, 59248, 8000);
    s.run_until_blocks(3);
    s.m.advance(50 * machine::kMillisecond); // into the third block
    s.take_trace();
    sound_stop();
    EXPECT_EQ(s.take_trace(), (Trace{"in 22C", "out 22C D0"}));
    // A port access takes 1 microsecond and acts at its start, so the halt fell that much before
    // the present time.
    Nanoseconds stopped = s.m.now() - kUs;
    EXPECT_EQ(s.levels.back(), std::make_pair(stopped, std::uint8_t{0x80}));
    std::size_t heard = s.levels.size();

    // About 75 ms of the block were left, so two seconds would show an interrupt that still came.
    s.m.advance(2 * machine::kSecond);
    EXPECT_EQ(s.blocks.size(), 3u) << "no interrupt ends the halted block";
    EXPECT_EQ(s.levels.size(), heard);
    EXPECT_EQ(play_pos, 3000) << "the playback state is left as it was";

    sound_play({0x3000, 0}, 64000, 30000);
    // The new block is recorded before sound_play returns; no interrupt is needed for it.
    ASSERT_EQ(s.blocks.size(), 4u);
    EXPECT_EQ(s.blocks[3].address, 0x30000u);
    EXPECT_EQ(s.blocks[3].count, 1000);
    EXPECT_EQ(s.blocks[3].time_constant, 0xDF);
    s.run_until_blocks(5);
    std::vector<std::uint8_t> fresh = samples_from(s.blocks[3].time);
    ASSERT_GE(fresh.size(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(fresh[i], s.byte_at(static_cast<std::uint32_t>(0x30000 + i))) << i;
}

// The heap puts page2 at 1FA0:0 and music_buffer at 4F40:0: both run over a 64 KiB line.
TEST_F(Playing, BlocksAreCutAtSixtyFourKilobyteBoundaries) {
    struct Case {
        FarPtr buffer;
        std::uint16_t length, rate;
        std::uint16_t cut_offset, cut_count;
        std::size_t blocks_per_loop;
    };
    // 1FA00h is 1536 bytes short of 20000h, so after one full block only 536 fit. The remaining
    // 62464 bytes take 63 blocks, 65 in all. 4F400h is 3072 short of 50000h: three full blocks,
    // one of 72 and 57 more make 61.
    const Case cases[] = {{{0x1FA0, 0}, 64000, 30000, 1000, 536, 65},
                          {{0x4F40, 0}, 59248, 8000, 3000, 72, 61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer.segment);
        s.blocks.clear();
        s.fill(c.buffer, c.length);
        Nanoseconds start = s.m.now();
        sound_play(c.buffer, c.length, c.rate);
        s.run_until_blocks(c.blocks_per_loop + 1);
        sound_stop();

        std::uint32_t base = c.buffer.linear();
        std::uint32_t next = base;
        for (std::size_t k = 0; k < c.blocks_per_loop; ++k) {
            const Block& b = s.blocks[k];
            EXPECT_EQ(b.address, next) << "blocks follow each other, block " << k;
            // The DMA controller counts in a 16-bit offset and the page register stays put, so a
            // block across the line would wrap to the start of its page.
            EXPECT_EQ(b.address >> 16, (b.address + b.count - 1) >> 16) << "inside one page " << k;
            if (b.address == base + c.cut_offset) {
                EXPECT_EQ(b.count, c.cut_count);
            }
            next = b.address + b.count;
        }
        EXPECT_EQ(next, base + c.length);
        EXPECT_EQ(s.blocks[c.blocks_per_loop].address, base) << "the loop restarts at 0";

        std::vector<std::uint8_t> loop = samples_from(start);
        ASSERT_GE(loop.size(), c.length);
        for (std::size_t i = 0; i < c.length; ++i)
            ASSERT_EQ(loop[i], s.byte_at(static_cast<std::uint32_t>(base + i))) << i;
        s.levels.clear();
    }
}

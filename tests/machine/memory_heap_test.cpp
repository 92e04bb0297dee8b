/*
 * Checks far pointer arithmetic and the heap that hands out real-mode memory in 16-byte
 * paragraphs. The heap is first tested alone between two segment bounds, where the segment of each
 * block shows how sizes are rounded and holes reused. The last test exhausts it inside a running
 * program and follows the failure to the exit code and the console message.
 */
#include "machine/machine.h"

#include <gtest/gtest.h>

using machine::Heap;
using machine::Machine;

TEST(FarPtr, OffsetArithmeticWrapsInsideTheSegment) {
    FarPtr p{0x1234, 0xFFF0};
    FarPtr q = p + 0x20;
    EXPECT_EQ(q.segment, 0x1234);
    EXPECT_EQ(q.offset, 0x0010);
    EXPECT_EQ(FarPtr({0xFFFF, 0xFFFF}).linear(), 0x10FFEFu); // above 1 MiB
    EXPECT_EQ(FarPtr({0xA000, 0}).linear(), 0xA0000u);
}

TEST(Heap, BlocksArePlacedOnParagraphsAndFreedSpaceIsReused) {
    Heap heap(0x1000, 0x3000);
    auto a = heap.allocate(1);
    auto b = heap.allocate(17);
    auto c = heap.allocate(64000);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->segment, 0x1000);
    EXPECT_EQ(b->segment, 0x1001);
    // 17 bytes take two paragraphs, 1001h and 1002h, so the next block starts at 1003h.
    EXPECT_EQ(c->segment, 0x1003);
    EXPECT_EQ(a->offset, 0);
    heap.release(*b, 17);
    EXPECT_EQ(heap.allocate(32)->segment, 0x1001); // first fit in the hole
    heap.release(*a, 1);
    heap.release(*c, 64000);
    // Released neighbours merge back into one free range.
    auto big = heap.allocate(65535);
    ASSERT_TRUE(big);
    // The hole at 1000h is one paragraph long and the 32-byte block behind it is still in use, so
    // the large request has to go further up.
    EXPECT_EQ(big->segment, 0x1003); // a and c merged with the space after c
}

TEST(Heap, ExhaustionAndSizeLimits) {
    Heap heap(0x1000, 0x1000 + 0x2000); // 128 KiB
    EXPECT_TRUE(heap.allocate(65535));
    EXPECT_TRUE(heap.allocate(65535));
    // Each 65535-byte block is rounded up to 64 KiB, so two of them leave not even one paragraph.
    EXPECT_FALSE(heap.allocate(16));
    EXPECT_FALSE(Heap(0x1000, 0x2000).allocate(0));
    EXPECT_FALSE(Heap(0x1000, 0x20000 / 16).allocate(65536));
}

TEST(Heap, ExhaustionIsRunTimeError203) {
    machine::MachineConfig config;
    config.conventional_kb = 128;
    Machine m(config);
    static std::string console;
    console.clear();
    m.set_console_sink([](std::span<const std::uint8_t> b) { console.append(b.begin(), b.end()); });
    int code = machine::run_program(m, [] {
        auto& mm = machine::current_machine();
        // The loop has no exit of its own; the run-time error ends the program once the heap is
        // full.
        for (;;) mm.dos().heap_allocate(65535, GLOBZ_CALLER_SITE);
    });
    EXPECT_EQ(code, 203);
    EXPECT_TRUE(console.starts_with("Runtime error 203 at ")) << console;
    EXPECT_TRUE(console.ends_with(".\r\n")) << console;
    // The address in the message can vary, so only its length is checked, against a sample with
    // zeros.
    EXPECT_EQ(console.size(), std::string("Runtime error 203 at 0000:0000.\r\n").size());
}

#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using machine::Machine;
using machine::Nanoseconds;

namespace {

// What an event in the middle of a run sees: when it ran, the DAC and a stretch of the screen.
struct Seen {
    Nanoseconds when;
    std::array<std::uint8_t, 768> dac;
    std::vector<std::uint8_t> screen;
    friend bool operator==(const Seen&, const Seen&) = default;
};

struct Result {
    std::vector<Seen> seen;
    Nanoseconds end;
    std::array<bool, 256> written; // the entries an inspector is told were written

    friend bool operator==(const Result&, const Result&) = default;
};

Seen look(Machine& m) {
    auto shown = m.memory().span(0xA0000, 4000);
    return {m.now(), m.vga().dac(), {shown.begin(), shown.end()}};
}

std::vector<machine::PortWrite> palette_writes() {
    std::vector<machine::PortWrite> writes;
    for (int e = 0; e < 256; ++e) {
        writes.push_back({0x3C8, static_cast<std::uint8_t>(e)});
        for (int c = 0; c < 3; ++c) writes.push_back({0x3C9, static_cast<std::uint8_t>(e + c)});
        // Now and then a write that is not the DAC's goes the long way in the middle.
        if (e % 97 == 50) writes.push_back({0x3C7, 3});
    }
    return writes;
}

// A run of port writes and then 4000 single display bytes, with events at `events`, either
// one by one or in bulk.
Result run(Nanoseconds port_cost, Nanoseconds byte_cost, const std::vector<Nanoseconds>& events,
           bool bulk) {
    machine::MachineConfig config;
    config.costs.port_access = port_cost;
    config.costs.display_byte = byte_cost;
    Machine m(config);
    machine::MachineScope scope(m);
    Result r;
    Nanoseconds start = m.now();
    for (Nanoseconds t : events) m.scheduler().at(start + t, [&] { r.seen.push_back(look(m)); });
    auto writes = palette_writes();
    if (bulk) {
        port_out_run(writes);
    } else {
        for (auto w : writes) port_out(w.port, w.value);
    }
    std::uint8_t* screen = display_bytes(FarPtr{0xA000, 0});
    std::uint64_t free = 0, stored = 0;
    for (std::uint16_t i = 0; i < 4000; ++i) {
        auto value = static_cast<std::uint8_t>(i * 7 + 1);
        if (!bulk) {
            poke(FarPtr{0xA000, i}, value);
            continue;
        }
        if (free == 0) {
            display_bytes_written(stored);
            stored = 0;
            free = display_bytes_free();
            if (free == 0) {
                poke(FarPtr{0xA000, i}, value);
                continue;
            }
        }
        screen[i] = value;
        ++stored;
        --free;
    }
    display_bytes_written(stored);
    r.end = m.now();
    for (int i = 0; i < 256; ++i)
        r.written[static_cast<std::size_t>(i)] = m.vga().dac_written_since(i, 0);
    return r;
}

} // namespace

// Batched writes land at the same virtual times as single ones, and an event between two of
// them sees the first and not the second.
TEST(BulkWrites, PaletteRunsAndDisplayBytesKeepTheTimesOfSingleWrites) {
    struct Case {
        Nanoseconds port_cost, byte_cost;
        std::vector<Nanoseconds> events;
    } cases[] = {
        {1000, 500, {}},
        {1000, 500, {1, 300'500, 300'999, 301'000, 1'100'000, 1'100'001, 2'500'000}},
        {300, 100, {0, 77'777, 400'000}},
        {10, 1, {5'000, 11'111}},
        {0, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        Result one_by_one = run(c.port_cost, c.byte_cost, c.events, false);
        Result bulk = run(c.port_cost, c.byte_cost, c.events, true);
        EXPECT_EQ(bulk.seen.size(), one_by_one.seen.size()) << c.port_cost;
        EXPECT_TRUE(bulk == one_by_one) << "costs " << c.port_cost << " and " << c.byte_cost;
        EXPECT_EQ(std::count(bulk.written.begin(), bulk.written.end(), true), 256);
    }
}

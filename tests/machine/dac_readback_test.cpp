/*
 * Plays scripted port accesses against a machine and checks what the VGA palette ports give back.
 * A script mixes writes with expected reads and runs in order through port_out and port_in, so the
 * indexes and the component position carry over from one access to the next. Cases share nothing,
 * since the loop builds a new machine for each. A second test looks only at the virtual clock and
 * what the accesses cost.
 */
#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <vector>

using machine::Machine;

namespace {

struct Access {
    bool write;
    std::uint16_t port;
    std::uint8_t value; // written, or expected from the read
};

} // namespace

// Reads of 3C9h give the entry at the read index (3C7h) one component at a time, on to the
// next entry and from 255 round to 0; the write index (3C8h) reads back and moves on its own.
TEST(DacReadBack, ComponentsComeBackInOrderFromTheReadIndex) {
    // In the six-bit case FFh comes back as 3Fh and 40h as 0, since only the low six bits stay. In
    // the last case three writes to entry 40 leave the write index at 41; reading entry 0 does not
    // disturb it, so the 9 lands in entry 41's red.
    struct Case {
        const char* what;
        std::vector<Access> accesses;
    } cases[] = {
        {"an entry written and read back",
         {{true, 0x3C8, 7},
          {true, 0x3C9, 1},
          {true, 0x3C9, 2},
          {true, 0x3C9, 3},
          {true, 0x3C7, 7},
          {false, 0x3C9, 1},
          {false, 0x3C9, 2},
          {false, 0x3C9, 3}}},
        {"reading on goes to the next entry",
         {{true, 0x3C8, 9},
          {true, 0x3C9, 4},
          {true, 0x3C9, 5},
          {true, 0x3C9, 6},
          {true, 0x3C9, 60},
          {true, 0x3C7, 9},
          {false, 0x3C9, 4},
          {false, 0x3C9, 5},
          {false, 0x3C9, 6},
          {false, 0x3C9, 60}}},
        {"from 255 round to 0",
         {{true, 0x3C8, 255},
          {true, 0x3C9, 11},
          {true, 0x3C9, 12},
          {true, 0x3C9, 13},
          {true, 0x3C9, 14},
          {true, 0x3C7, 255},
          {false, 0x3C9, 11},
          {false, 0x3C9, 12},
          {false, 0x3C9, 13},
          {false, 0x3C9, 14}}},
        {"six bits are kept",
         {{true, 0x3C8, 3},
          {true, 0x3C9, 0xFF},
          {true, 0x3C9, 0x40},
          {true, 0x3C7, 3},
          {false, 0x3C9, 0x3F},
          {false, 0x3C9, 0x00}}},
        {"a new read index starts at red",
         {{true, 0x3C8, 20},
          {true, 0x3C9, 21},
          {true, 0x3C9, 22},
          {true, 0x3C9, 23},
          {true, 0x3C7, 20},
          {false, 0x3C9, 21},
          {true, 0x3C7, 20},
          {false, 0x3C9, 21}}},
        {"the write index reads back and is not moved by reads",
         {{true, 0x3C8, 40},
          {true, 0x3C9, 1},
          {true, 0x3C9, 1},
          {true, 0x3C9, 1},
          {false, 0x3C8, 41},
          {true, 0x3C7, 0},
          {false, 0x3C9, 0},
          {false, 0x3C8, 41},
          {true, 0x3C9, 9},
          {true, 0x3C7, 41},
          {false, 0x3C9, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        machine::MachineScope scope(m);
        port_out(0x3C8, 0); // entry 0 to black, so that "0" above is known
        for (int i = 0; i < 3; ++i) port_out(0x3C9, 0);
        int n = 0;
        for (const Access& a : c.accesses) {
            // Counts from 1, so a failure names the position of the access in its script, writes
            // included.
            ++n;
            if (a.write)
                port_out(a.port, a.value);
            else
                EXPECT_EQ(port_in(a.port), a.value) << "access " << n;
        }
    }
}

TEST(DacReadBack, EachAccessCostsOneBusCycle) {
    Machine m;
    machine::MachineScope scope(m);
    machine::Nanoseconds start = m.now();
    port_out(0x3C8, 0);
    port_out(0x3C9, 1);
    port_out(0x3C7, 0);
    port_in(0x3C9);
    // Compared with the configured cost rather than a fixed number, so the test holds if the
    // default changes. The read is charged like the three writes.
    EXPECT_EQ(m.now() - start, 4 * m.config().costs.port_access);
}

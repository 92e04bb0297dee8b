/*
 * Tests the keyboard controller alone, with a scheduler and a hand-driven clock in place of a
 * whole machine. Bytes are queued with send(), scheduled events move them into the data port, and
 * the interrupt callback records the time of each arrival. The tests step the clock to chosen
 * moments and read, acknowledge or merely look in between.
 */
#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

using machine::Keyboard;
using machine::Nanoseconds;

namespace {

// The keyboard's callbacks hold `this`, so a Controller has to stay where it was built. The
// keyboard is declared last because it is built from the scheduler and its callbacks use the clock
// and the list.
struct Controller {
    machine::Scheduler scheduler;
    Nanoseconds now = 0;
    std::vector<Nanoseconds> irqs;
    Keyboard keyboard{scheduler, [this] { return now; }, [this] { irqs.push_back(now); }};

    // Runs the events due up to and including `t`, with the clock at each event's own time, so the
    // recorded interrupt times are exact.
    void run_to(Nanoseconds t) {
        while (scheduler.next_time() <= t) {
            // An event due earlier than the present must not turn the clock back.
            now = std::max(now, scheduler.next_time());
            scheduler.run_next();
        }
        now = t;
    }
};

constexpr Nanoseconds ms = machine::kMillisecond;

} // namespace

// Each byte raises IRQ 1 once it is in port 60h; the next follows a millisecond later, but
// only once the previous one has been taken (read, or acknowledged through port 61h).
TEST(Keyboard, BytesComeOneAtATimeEachWithItsInterrupt) {
    struct Step {
        Nanoseconds at;
        enum { Read, Acknowledge, Look } what;
        std::uint8_t expect_latest;
    };
    // In the third case the first byte is read at 3 ms + 2, yet the second arrives at 4 ms: the
    // controller looks again on each whole millisecond and does not count one from the read.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<Step> steps;
        std::vector<Nanoseconds> irqs;
    } cases[] = {
        {"one byte stays until the next",
         {0x1C},
         {{0, Step::Read, 0x1C}, {5 * ms, Step::Read, 0x1C}},
         {0}},
        {"a prefix and its key, read at once",
         {0xE0, 0x1C},
         {{0, Step::Read, 0xE0}, {1 * ms, Step::Read, 0x1C}},
         {0, 1 * ms}},
        {"the second waits while the first is not taken",
         {0xE0, 0x1C},
         {{3 * ms + 1, Step::Look, 0xE0},
          {3 * ms + 2, Step::Read, 0xE0},
          {4 * ms, Step::Look, 0x1C}},
         {0, 4 * ms}},
        {"an acknowledge through 61h takes it too",
         {0x01, 0x81},
         {{10, Step::Acknowledge, 0x01}, {1 * ms, Step::Look, 0x81}},
         {0, 1 * ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Controller k;
        k.keyboard.send(c.bytes);
        for (const Step& s : c.steps) {
            k.run_to(s.at);
            if (s.what == Step::Read) {
                EXPECT_EQ(k.keyboard.port_read(Keyboard::kDataPort), s.expect_latest);
            }
            if (s.what == Step::Acknowledge) {
                std::uint8_t control = k.keyboard.port_read(Keyboard::kControlPort);
                // Setting bit 7 and then putting the old value back is the acknowledge; the other
                // control bits stay as they were.
                k.keyboard.port_write(Keyboard::kControlPort, control | 0x80);
                k.keyboard.port_write(Keyboard::kControlPort, control);
            }
            EXPECT_EQ(k.keyboard.latest(), s.expect_latest) << "at " << s.at;
        }
        // Long enough for a surplus byte or interrupt to show up, so the list compared next is
        // complete.
        k.run_to(20 * ms);
        EXPECT_EQ(k.irqs, c.irqs);
        EXPECT_TRUE(k.keyboard.idle());
    }
}

TEST(Keyboard, APollOfTheSameByteCanOnlyChangeByAnEvent) {
    Controller k;
    EXPECT_TRUE(k.keyboard.waits_for_input(Keyboard::kDataPort));
    EXPECT_FALSE(k.keyboard.waits_for_input(Keyboard::kControlPort));
    k.keyboard.port_read(Keyboard::kDataPort); // 0 at power-on, as the read before "gave"
    EXPECT_EQ(k.keyboard.unchanged_until(Keyboard::kDataPort, 0), machine::kNever);
    k.keyboard.send(std::vector<std::uint8_t>{0x1C, 0x9C});
    k.run_to(0);
    k.keyboard.port_read(Keyboard::kDataPort);
    EXPECT_EQ(k.keyboard.unchanged_until(Keyboard::kDataPort, 0), std::nullopt) << "a new byte";
    k.keyboard.port_read(Keyboard::kDataPort);
    EXPECT_EQ(k.keyboard.unchanged_until(Keyboard::kDataPort, 0), std::nullopt)
        << "the same byte, but the break code is on its way";
    k.run_to(1 * ms);
    // The first read finds the new byte 9Ch and the second repeats it. With nothing left in the
    // queue only new input can change the answer, hence kNever.
    k.keyboard.port_read(Keyboard::kDataPort);
    k.keyboard.port_read(Keyboard::kDataPort);
    EXPECT_EQ(k.keyboard.unchanged_until(Keyboard::kDataPort, 1 * ms), machine::kNever);
    EXPECT_EQ(k.keyboard.unchanged_until(Keyboard::kControlPort, 1 * ms), std::nullopt);
}

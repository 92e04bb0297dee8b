// A poll of a port whose answer only changes with time jumps the clock, so that the next read
// comes at the moment of the change; a spinning CPU would see it at most one read later.
// Interrupts and events still come at their moments.
#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using machine::Machine;
using machine::Nanoseconds;

namespace {

constexpr std::uint16_t kPort = 0x300;
constexpr Nanoseconds kFlip = 50 * machine::kMicrosecond;

// Reads 0 until kFlip, then 1; says so only when `tells` is set.
class Timer : public machine::PortDevice {
  public:
    Timer(const Machine& m, bool tells) : m_(m), tells_(tells) {}
    std::uint8_t port_read(std::uint16_t) override {
        std::uint8_t v = m_.now() >= kFlip ? 1 : 0;
        // Must come before last_ is updated, or each read would look like a repeat. last_ starts
        // at FFh, a value the port does not give, so the first read is not a repeat either.
        repeated_ = v == last_;
        last_ = v;
        ++reads;
        return v;
    }
    void port_write(std::uint16_t, std::uint8_t) override {}
    // Gives a time only after two equal reads in a row, when the program is evidently polling.
    // Before the flip the answer holds until kFlip; from then on it holds for good. An empty
    // result means no promise, and the clock is not to jump.
    std::optional<Nanoseconds> unchanged_until(std::uint16_t, Nanoseconds now) const override {
        if (!tells_ || !repeated_) return std::nullopt;
        return now >= kFlip ? machine::kNever : kFlip;
    }
    int reads = 0;

  private:
    const Machine& m_;
    bool tells_;
    std::uint8_t last_ = 0xFF;
    bool repeated_ = false;
};

// -1 stands for no interrupt. spin() sets it again before each run, so a time left by an earlier
// run cannot pass for a new one.
Nanoseconds handler_time = -1;
void irq5_notes_its_time() {
    handler_time = machine::current_machine().now();
    port_out(0x20, 0x20);
}

struct Outcome {
    Nanoseconds loop_end;
    Nanoseconds handler;
    int reads;
};

// Polls the timer port until it reads 1, with an optional IRQ 5 on the way. With `tells` false the
// device promises nothing, which gives the plain spinning run to compare with.
Outcome spin(bool tells, Nanoseconds port_cost, std::optional<Nanoseconds> irq_at) {
    machine::MachineConfig config;
    config.costs.port_access = port_cost;
    Machine m(config);
    machine::MachineScope scope(m);
    Timer timer(m, tells);
    m.attach_ports(kPort, kPort, timer);
    m.dos().set_vector(0x0D, m.code_address(irq5_notes_its_time));
    m.pic().write(0x21, 0x00);
    handler_time = -1;
    if (irq_at) m.scheduler().at(*irq_at, [&m] { m.raise_irq(5); });
    while (port_in(kPort) == 0) {}
    return {m.now(), handler_time, timer.reads};
}

} // namespace

TEST(IdleWatch, APollThatJumpsReadsTheChangeNoLaterThanASpinningOne) {
    // The interrupt times include one between two reads (20'500 at a cost of 1000), one just
    // before the flip (49'999) and one at the very moment of the flip (50'000).
    struct Case {
        Nanoseconds port_cost;
        std::optional<Nanoseconds> irq_at;
    } cases[] = {{1000, std::nullopt}, {7, std::nullopt}, {1000, 20'500},
                 {333, 49'999},        {1000, 50'000},    {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("port cost " + std::to_string(c.port_cost) + " irq at " +
                     std::to_string(c.irq_at.value_or(-1)));
        Outcome spinning = spin(false, c.port_cost, c.irq_at);
        Outcome jumping = spin(true, c.port_cost, c.irq_at);
        if (!c.irq_at) {
            EXPECT_EQ(jumping.loop_end, kFlip) << "the read that sees the change";
        }
        EXPECT_LE(jumping.loop_end, spinning.loop_end);
        // Spinning overshoots by less than one read. At a cost of 7 its reads fall on multiples of
        // 7 and the first past the flip is 50'001, while the jump ends at 50'000.
        EXPECT_GT(jumping.loop_end, spinning.loop_end - c.port_cost);
        EXPECT_EQ(jumping.handler, spinning.handler) << "the interrupt comes at its moment";
        // Two equal reads show that this is a poll and the third sees the change. An interrupt
        // ends a jump early, which allows one more read.
        EXPECT_LE(jumping.reads, c.irq_at ? 4 : 3) << "spinning took " << spinning.reads;
    }
}

// With free port reads only the jump moves the clock; a poll without it would stay at the same
// time and not end.
TEST(IdleWatch, AtNoCostThePollStillReachesTheChange) {
    Outcome o = spin(true, 0, std::nullopt);
    EXPECT_EQ(o.loop_end, kFlip);
}

TEST(IdleWatch, TheKeyboardWaitTellsTheHostAndJumpsOnlyToWhatCanChangeIt) {
    struct Case {
        const char* what;
        bool by_port; // polling port 60h, or memory with cpu_pause
    } cases[] = {{"port 60h", true}, {"memory", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        machine::MachineScope scope(m);
        std::vector<Nanoseconds> idle_at;
        m.set_idle_watch(200 * machine::kMillisecond, [&] {
            idle_at.push_back(m.now());
            // The key is sent on the second call only, so the test also shows that the watch
            // reports again after a further 200 ms of waiting.
            if (idle_at.size() == 2) m.keyboard().send(std::vector<std::uint8_t>{0x1C});
        });
        m.pic().write(0x21, 0xFF); // nothing in the way of the poll
        int polls = 0;
        if (c.by_port) {
            while (port_in(0x60) != 0x1C) ++polls;
        } else {
            while (m.keyboard().latest() != 0x1C) {
                // Reading memory costs no time, so without this call the clock would stand still
                // and the key would not come.
                cpu_pause();
                ++polls;
            }
        }
        ASSERT_EQ(idle_at.size(), 2u);
        EXPECT_GE(idle_at[0], 200 * machine::kMillisecond);
        EXPECT_LT(idle_at[0], 202 * machine::kMillisecond);
        EXPECT_GE(idle_at[1] - idle_at[0], 200 * machine::kMillisecond);
        EXPECT_LT(polls, 100) << "a poll per display frame at most, not one per microsecond";
        EXPECT_LT(m.now() - idle_at[1], 2 * machine::kMillisecond) << "the key came at once";
    }
}

TEST(IdleWatch, PollsFromAnInterruptHandlerDoNotJump) {
    // Static, so that the handler can use them without a capture; a lambda with captures does not
    // convert to a plain function pointer.
    static Nanoseconds before, after;
    Machine m;
    machine::MachineScope scope(m);
    m.dos().set_vector(0x0D, m.code_address([] {
        before = machine::current_machine().now();
        port_in(0x3DA);
        port_in(0x3DA);
        port_in(0x3DA);
        after = machine::current_machine().now();
        port_out(0x20, 0x20);
    }));
    m.pic().write(0x21, 0x00);
    m.advance(100 * machine::kMicrosecond); // outside the retrace: the status holds for ms
    m.raise_irq(5);
    m.advance(1);
    // Equal reads of the status port would let a poll in the main program jump ahead. Here exactly
    // three bus cycles may pass.
    EXPECT_EQ(after - before, 3 * m.config().costs.port_access);
}

/*
 * Checks when interrupts are delivered, what bus accesses cost, how the scheduler orders events
 * and how a program's exit procedures run. The interrupt tests hook handlers that add their line's
 * digit to a shared string, so one comparison shows both which ran and in what order. Raising a
 * line only makes a request; the handler runs at a later bus access or clock advance, or when
 * interrupts are enabled again.
 */
#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <string>

using machine::Machine;

namespace {

std::string order;

// Sends no end of interrupt, so IRQ 1 stays in service until the test writes 20h to port 20h
// itself.
void irq1_handler() {
    order += "1";
}
void irq5_handler() {
    order += "5";
    port_out(0x20, 0x20);
}
void irq7_handler() {
    order += "7";
    port_out(0x20, 0x20);
}

struct Hooked : ::testing::Test {
    Machine m;
    machine::MachineScope scope{m};
    void SetUp() override {
        order.clear();
        m.dos().set_vector(0x09, m.code_address(irq1_handler));
        m.dos().set_vector(0x0D, m.code_address(irq5_handler));
        m.dos().set_vector(0x0F, m.code_address(irq7_handler));
        m.pic().write(0x21, 0x00);
    }
};

} // namespace

TEST_F(Hooked, UnacknowledgedIrq1BlocksLowerLinesUntilItsEoi) {
    m.raise_irq(1);
    port_in(0x80); // any bus access delivers
    EXPECT_EQ(order, "1");
    m.raise_irq(7);
    m.raise_irq(5);
    m.advance(10'000);
    port_in(0x80);
    EXPECT_EQ(order, "1") << "IRQ 1 is still in service";
    port_out(0x20, 0x20);
    EXPECT_EQ(order, "157") << "after the EOI, in priority order";
}

TEST_F(Hooked, InterruptFlagHoldsRequestsUntilSti) {
    m.cli();
    m.raise_irq(7);
    m.raise_irq(5);
    port_in(0x80);
    m.advance(5'000);
    EXPECT_EQ(order, "");
    sti();
    EXPECT_EQ(order, "57");
}

TEST_F(Hooked, MaskedLineWaitsForUnmask) {
    m.pic().write(0x21, 0x80);
    m.raise_irq(7);
    port_in(0x80);
    EXPECT_EQ(order, "");
    port_out(0x21, 0x00);
    EXPECT_EQ(order, "7");
}

namespace {
// Starts true so that the test fails if the handler does not run at all.
bool flag_inside = true;
void flag_probe() {
    flag_inside = machine::current_machine().interrupts_enabled();
    port_out(0x20, 0x20);
}
} // namespace

TEST_F(Hooked, HandlerRunsWithTheFlagClearAndItIsRestoredAfter) {
    m.dos().set_vector(0x0F, m.code_address(flag_probe));
    m.raise_irq(7);
    port_in(0x80);
    EXPECT_FALSE(flag_inside);
    EXPECT_TRUE(m.interrupts_enabled());
}

TEST(Bus, EachPortAccessCostsOneBusCycle) {
    Machine m;
    machine::MachineScope scope(m);
    auto t0 = m.now();
    port_in(0x80);
    port_out(0x80, 1);
    EXPECT_EQ(m.now() - t0, 2000);
    poke({0xA000, 5}, 1);
    EXPECT_EQ(m.now() - t0, 2500);
    poke({0x2000, 5}, 1); // ordinary memory is free
    EXPECT_EQ(m.now() - t0, 2500);
    // A block costs less per byte than single writes: 1000 bytes take 40'000 ns, or 40 each,
    // against 500 for the poke above.
    block_write({0xA000, 0}, 1000);
    EXPECT_EQ(m.now() - t0, 2500 + 40'000);
}

TEST(Scheduler, EventsRunInTimeOrderThenSchedulingOrder) {
    machine::Scheduler s;
    std::string seen;
    s.at(30, [&] { seen += "c"; });
    s.at(10, [&] { seen += "a"; });
    s.at(30, [&] { seen += "d"; });
    auto id = s.at(20, [&] { seen += "x"; });
    s.at(20, [&] { seen += "b"; });
    s.cancel(id);
    while (!s.empty()) s.run_next();
    EXPECT_EQ(seen, "abcd");
}

namespace {
std::string exit_trace;
void second_proc() {
    exit_trace += "2";
}
void first_proc() {
    exit_trace += "1";
    // The run time clears the pointer before it calls a procedure, so setting it here makes
    // second_proc run next. second_proc sets nothing, which ends the chain.
    exit_proc() = second_proc; // hands the chain on to its predecessor
}
} // namespace

TEST(RunTime, HaltRunsTheExitChainAndReturnsTheCode) {
    Machine m;
    exit_trace.clear();
    int code = machine::run_program(m, [] {
        exit_proc() = first_proc;
        halt(42);
    });
    EXPECT_EQ(code, 42);
    EXPECT_EQ(exit_trace, "12");
    EXPECT_EQ(m.run_time().exit_proc(), nullptr);
}

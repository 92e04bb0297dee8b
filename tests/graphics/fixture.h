#pragma once
// A machine with two off-screen pages, current for the test's duration.
#include "driver/state.h"
#include "graphics/screen.h"
#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

struct PagesFixture : ::testing::Test {
    machine::Machine m;
    machine::MachineScope scope{m};
    Page a{0x2000, 0};
    Page b{0x3000, 0};

    std::span<std::uint8_t> bytes(Page p) { return m.memory().span(p.linear(), kPageBytes); }
    std::uint8_t& at(Page p, int x, int y) { return bytes(p)[y * 320 + x]; }
    void fill(Page p, std::uint8_t v) { std::fill(bytes(p).begin(), bytes(p).end(), v); }
};

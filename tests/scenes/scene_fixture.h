#pragma once
// A machine set up as demo_start leaves it, minus files, sound and keyboard: the pages exist,
// the tables are built, the generator is at its start and the graphics mode is on. Pictures
// can be captured at chosen retraces, as the display shows them while the scene waits.
#include "driver/state.h"
#include "graphics/screen.h"
#include "graphics/text.h"
#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace scene_test {

using Picture = std::vector<std::uint8_t>;

struct Shown {
    Picture screen;
    std::array<std::uint8_t, 768> dac; // 6-bit values as the display holds them
};

// The generator's state after n draws from 0, stepped here on its own.
inline std::uint32_t state_after(std::uint64_t draws) {
    std::uint32_t s = 0;
    for (std::uint64_t i = 0; i < draws; ++i) s = s * 134775813u + 1u;
    return s;
}

class SceneTest : public ::testing::Test, public machine::DisplayObserver {
  protected:
    SceneTest() {
        clear_driver_data();
        clear_graphics_data();
        clear_text_data();
        page1 = heap_alloc(kPageBytes);
        page2 = heap_alloc(kPageBytes);
        make_trig_tables();
        set_graphics_mode();
        random_state = 0;
        m.add_display_observer(*this);
    }

    // Captures the display at each of these retraces (counted from the start of the test).
    void capture_at(std::initializer_list<std::uint64_t> retraces) {
        wanted.insert(retraces.begin(), retraces.end());
    }
    void capture_from(std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t n = first; n <= last; ++n) wanted.insert(n);
    }

    // Also keeps page2 as it stands at each of these retraces.
    void capture_page2_at(std::initializer_list<std::uint64_t> retraces) {
        wanted_page2.insert(retraces.begin(), retraces.end());
    }

    void retrace_observed(const machine::Machine& machine, std::uint64_t n) override {
        if (wanted_page2.count(n)) page2_at[n] = picture(page2);
        if (!wanted.count(n)) return;
        Shown s;
        s.screen = picture(screen);
        s.dac = machine.vga().dac();
        shown[n] = std::move(s);
    }

    Picture picture(Page page) const {
        auto bytes = m.memory().span(page.linear(), kPageBytes);
        return Picture(bytes.begin(), bytes.end());
    }
    void fill(Page page, std::uint8_t value) {
        auto bytes = m.memory().span(page.linear(), kPageBytes);
        std::fill(bytes.begin(), bytes.end(), value);
    }
    std::array<std::uint8_t, 768> dac() const { return m.vga().dac(); }
    static std::uint8_t at(const Picture& p, int x, int y) { return p[y * 320 + x]; }

    machine::Machine m;
    machine::MachineScope scope{m};
    std::set<std::uint64_t> wanted;
    std::set<std::uint64_t> wanted_page2;
    std::map<std::uint64_t, Shown> shown;
    std::map<std::uint64_t, Picture> page2_at;
};

} // namespace scene_test

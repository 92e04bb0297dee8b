#pragma once
// A machine set up as the program's start-up leaves it, current for the test, so that one scene
// can be called on its own; and captures of the screen at chosen retraces.
#include "driver/state.h"
#include "graphics/screen.h"
#include "graphics/text.h"
#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <span>
#include <vector>

using PageBytes = std::vector<std::uint8_t>;

// Copies the picture at the given observed retraces (counted from the first one of the scene).
class ScreenCapture : public machine::DisplayObserver {
  public:
    explicit ScreenCapture(std::vector<std::uint64_t> wanted) {
        for (std::uint64_t n : wanted) shots_[n];
    }
    void start_counting(std::uint64_t already_observed) { base_ = already_observed; }
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override {
        auto it = shots_.find(n - base_);
        if (it == shots_.end()) return;
        auto bytes = m.memory().span(screen.linear(), kPageBytes);
        it->second.assign(bytes.begin(), bytes.end());
    }
    const PageBytes& at(std::uint64_t n) const { return shots_.at(n); }

  private:
    std::uint64_t base_ = 0;
    std::map<std::uint64_t, PageBytes> shots_;
};

struct LateSceneFixture : ::testing::Test {
    machine::Machine m;
    machine::MachineScope scope{m};

    LateSceneFixture() {
        clear_driver_data();
        clear_graphics_data();
        clear_text_data();
        page1 = heap_alloc(kPageBytes);
        page2 = heap_alloc(kPageBytes);
        skull_picture = heap_alloc(kAssetBytes);
        make_trig_tables();
        set_graphics_mode();
        random_state = 0;
    }

    std::span<std::uint8_t> bytes(FarPtr p, std::size_t n = kPageBytes) {
        return m.memory().span(p.linear(), n);
    }
    std::uint8_t& at(Page p, int x, int y) { return bytes(p)[y * 320 + x]; }
    PageBytes copy_of(Page p) {
        auto b = bytes(p);
        return {b.begin(), b.end()};
    }

    // Runs a scene and returns the number of retraces it waited for.
    template <class Scene> std::uint64_t run(Scene scene, ScreenCapture* capture = nullptr) {
        std::uint64_t before = m.retraces_observed();
        if (capture) {
            capture->start_counting(before);
            m.add_display_observer(*capture);
        }
        scene();
        return m.retraces_observed() - before;
    }
};

// The random state whose next draw advances it to `next`: random_below(n) then gives next * n /
// 2^32.
inline std::uint32_t state_before(std::uint32_t next) {
    // 134775813 is odd, so it has an inverse modulo 2^32 (Newton's iteration doubles the bits).
    std::uint32_t a = 134775813u, inverse = a;
    for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
    return (next - 1u) * inverse;
}

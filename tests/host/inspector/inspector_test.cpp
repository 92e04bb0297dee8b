// The inspector's panel against known moments of one whole run: what it shows must be what
// the machine held, and watching must not change the run.
#include "host/inspector/inspector_view.h"
#include "host/inspector/panel_drawer.h"
#include "host/inspector/panel_text.h"
#include "host/session/crc32.h"
#include "tests/runs/reference_trace.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

using namespace test_support;
using host::inspector::FrameTime;
using host::inspector::Inspector;
using host::inspector::InspectorView;

namespace {

// Moments of the run (observed retraces) and what happens there.
constexpr std::uint64_t kFlameFirst = 411; // the title flame's first retrace: its fade begins
constexpr std::uint64_t kFlameFade = 430;  // fading in
constexpr std::uint64_t kFlameBurns = 900; // the flame's colours move
constexpr std::uint64_t kLineGrows = 100;  // the power-on's line: one palette for all of it
constexpr std::uint64_t kBlur = 300;       // the static blurs in page1, copied to the screen
constexpr std::uint64_t kCreditsLast = 2500;

struct SoundAt {
    std::uint64_t interrupts;
    std::uint32_t block_start, block_length, address, buffer_start;
    std::size_t buffer_size;
    std::optional<std::uint32_t> loop_end;
};

struct FrameAt {
    std::uint64_t frame;
    std::uint64_t retraces_in_it; // observed during the frame
    std::uint64_t retrace_before; // observed before it began
    FrameTime time;
};

struct Watch : machine::DisplayObserver {
    Inspector inspector;
    std::map<std::uint64_t, InspectorView> views;       // at retraces
    std::map<std::uint64_t, std::set<int>> dac_truth;   // entries written, from the ports
    std::map<std::uint64_t, std::uint32_t> display_crc; // at retraces
    std::vector<FrameAt> frames;
    std::vector<SoundAt> sound; // at each retrace of the credits
    std::array<std::int64_t, 256> last_write_frame{};
    int dac_index = 0, dac_component = 0;
    std::uint64_t retraces_at_frame = 0;

    Watch() { last_write_frame.fill(-10); }

    void frame_started(const machine::Machine& m, std::uint64_t frame) override {
        inspector.observe_frame(m, frame);
        InspectorView v = inspector.view(m);
        if (frame > 0 && !v.times.empty())
            frames.push_back({frame - 1, m.retraces_observed() - retraces_at_frame,
                              retraces_at_frame, v.times.back()});
        retraces_at_frame = m.retraces_observed();
    }
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override {
        bool wanted = n == kFlameFirst || n == kFlameFade || n == kFlameBurns || n == kLineGrows ||
                      n == kBlur;
        if (wanted) {
            views[n] = inspector.view(m);
            std::set<int>& truth = dac_truth[n];
            std::int64_t frame = static_cast<std::int64_t>(machine::Vga::frame_at(m.now()));
            for (int i = 0; i < 256; ++i)
                if (last_write_frame[static_cast<std::size_t>(i)] >= frame - 1) truth.insert(i);
        }
        if (n >= 1423 && n <= kCreditsLast) {
            InspectorView v = inspector.view(m);
            sound.push_back({v.sound.interrupts, v.sound.block_start, v.sound.block_length,
                             v.sound.address, v.sound.buffer_start, v.sound.buffer.size(),
                             v.sound.loop_end});
        }
    }
    void port(const machine::PortAccess& a) {
        if (!a.write) return;
        if (a.port == 0x3C8) {
            dac_index = a.value;
            dac_component = 0;
        } else if (a.port == 0x3C9) {
            last_write_frame[static_cast<std::size_t>(dac_index)] =
                static_cast<std::int64_t>(machine::Vga::frame_at(a.time));
            if (++dac_component == 3) {
                dac_component = 0;
                dac_index = (dac_index + 1) & 0xFF;
            }
        }
    }
};

class InspectorRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        watch_ = new Watch;
        host::Options o = headless_options(asset_dir());
        o.trace = dir_->path() / "trace.txt";
        result_ = run_session(o, [](host::Session& s, RunResult&) {
            s.machine().add_display_observer(*watch_);
            s.machine().set_port_trace([](const machine::PortAccess& a) { watch_->port(a); });
        });
        std::ifstream in(dir_->path() / "trace.txt");
        for (std::string line; std::getline(in, line);) trace_.push_back(line);
    }
    static void TearDownTestSuite() {
        delete watch_;
        delete dir_;
    }
    static std::string trace_line(std::uint64_t n) { return trace_.at(n - 1); }

    static inline ScratchDir* dir_ = nullptr;
    static inline Watch* watch_ = nullptr;
    static inline RunResult result_;
    static inline std::vector<std::string> trace_;
};

std::string crc_hex(std::span<const std::uint8_t> bytes) {
    char s[9];
    std::snprintf(s, sizeof s, "%08x", static_cast<unsigned>(host::crc32(bytes)));
    return s;
}

} // namespace

TEST_F(InspectorRun, TheRunIsTheSameWatched) {
    EXPECT_EQ(result_.exit_code, 0);
    const reference::Trace& ref = reference::trace();
    ASSERT_EQ(trace_.size(), ref.retraces);
    EXPECT_EQ(reference::crc_of(trace_, 1, ref.retraces), ref.crc);
}

TEST_F(InspectorRun, PaletteSwatchesAreTheDacAsTheTraceHasIt) {
    for (std::uint64_t n : {kFlameFirst, kFlameFade, kFlameBurns}) {
        SCOPED_TRACE(n);
        const InspectorView& v = watch_->views.at(n);
        EXPECT_EQ(trace_line(n).substr(trace_line(n).rfind(' ') + 1), crc_hex(v.dac));
        for (int scale : {1, 2}) {
            machine::Image panel;
            host::inspector::draw_panel(v, panel, scale);
            ASSERT_EQ(panel.width, 640 * scale);
            for (int i = 0; i < 256; ++i) {
                host::picture::Rect r = host::inspector::palette_swatch(i);
                // The swatch's lower right corner is clear of the written mark.
                int x = (r.x + r.w - 1) * scale, y = (r.y + r.h - 1) * scale;
                const std::uint8_t* p =
                    &panel.rgb[(static_cast<std::size_t>(y) * panel.width + x) * 3];
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t six = v.dac[static_cast<std::size_t>(3 * i + c)];
                    ASSERT_EQ(p[c], static_cast<std::uint8_t>(six << 2 | six >> 4)) << i;
                }
                EXPECT_EQ(host::inspector::palette_entry_at(x, y, scale), i);
            }
        }
    }
}

TEST_F(InspectorRun, TheMarkedEntriesAreTheOnesWrittenSinceTheFrameBefore) {
    struct Case {
        std::uint64_t retrace;
        bool some; // entries written at all
    };
    for (Case c : {Case{kFlameFirst, true}, Case{kFlameFade, true}, Case{kFlameBurns, true},
                   Case{kLineGrows, false}, Case{kBlur, false}}) {
        SCOPED_TRACE(c.retrace);
        const InspectorView& v = watch_->views.at(c.retrace);
        std::set<int> marked;
        for (int i = 0; i < 256; ++i)
            if (v.written.test(static_cast<std::size_t>(i))) marked.insert(i);
        EXPECT_EQ(marked, watch_->dac_truth.at(c.retrace));
        EXPECT_EQ(!marked.empty(), c.some);
    }
}

TEST_F(InspectorRun, AHeapPageIsTheScreenAFrameLaterWhereTheSceneCopiesIt) {
    const InspectorView& v = watch_->views.at(kBlur);
    ASSERT_GE(v.pages.size(), 3u);
    EXPECT_TRUE(v.pages[0].display);
    EXPECT_EQ(crc_hex(v.pages[0].pixels),
              trace_line(kBlur).substr(trace_line(kBlur).find(' ') + 1, 8));
    // page1 is the first block the program allocates.
    EXPECT_FALSE(v.pages[1].display);
    EXPECT_EQ(v.pages[1].bytes, 64000u);
    const std::string& next = trace_line(kBlur + 1);
    EXPECT_EQ(crc_hex(v.pages[1].pixels), next.substr(next.find(' ') + 1, 8));
    EXPECT_NE(crc_hex(v.pages[1].pixels), crc_hex(v.pages[0].pixels));
}

TEST_F(InspectorRun, TheDmaPositionAdvancesByTheBlockLengthPerInterrupt) {
    const auto& s = watch_->sound;
    ASSERT_GT(s.size(), 100u);
    int advances = 0;
    std::optional<std::pair<std::size_t, std::uint32_t>> loop_end; // where the blocks went back
    for (std::size_t i = 1; i < s.size(); ++i) {
        const SoundAt &a = s[i - 1], &b = s[i];
        ASSERT_GT(b.buffer_size, 0u);
        EXPECT_GE(b.address, b.block_start);
        EXPECT_LE(b.address, b.block_start + b.block_length);
        if (b.interrupts == a.interrupts) {
            EXPECT_EQ(b.block_start, a.block_start);
            EXPECT_GE(b.address, a.address);
            continue;
        }
        ASSERT_EQ(b.interrupts, a.interrupts + 1) << i;
        bool looped = b.block_start == b.buffer_start;
        if (looped && !loop_end) loop_end = {i, a.block_start + a.block_length};
        if (!looped) {
            EXPECT_EQ(b.block_start, a.block_start + a.block_length) << i;
        }
        ++advances;
    }
    EXPECT_GT(advances, 50);
    // The loop point: where the blocks went back to the buffer's start from.
    ASSERT_TRUE(loop_end);
    for (std::size_t i = loop_end->first + 2; i < s.size(); ++i)
        EXPECT_EQ(s[i].loop_end, std::optional<std::uint32_t>(loop_end->second)) << i;
}

TEST_F(InspectorRun, BusyShareIsWholeInTheFlickerAndLessWhereTheSceneWaits) {
    int flicker = 0, waiting = 0;
    const auto& frames = watch_->frames;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        const FrameAt& f = frames[i];
        // The power-on's static: frames in a row with no retrace wait before the title flame.
        bool none_observed = f.retraces_in_it == 0 && frames[i + 1].retraces_in_it == 0 &&
                             (i == 0 || frames[i - 1].retraces_in_it == 0);
        if (f.retrace_before > 200 && f.retrace_before < kFlameFirst && none_observed) {
            EXPECT_EQ(f.time.busy, 1.f) << f.frame;
            EXPECT_EQ(f.time.waiting, 0.f) << f.frame;
            ++flicker;
        }
        if (f.retrace_before > kFlameFirst + 10 && f.retrace_before < kFlameBurns) {
            EXPECT_LT(f.time.busy, 1.f) << f.frame;
            EXPECT_NEAR(f.time.busy + f.time.waiting, 1.f, 1e-5) << f.frame;
            ++waiting;
        }
    }
    EXPECT_GT(flicker, 2 * 70 * 9 / 10); // the 2 s flicker, give or take
    EXPECT_GT(waiting, 300);
}

TEST_F(InspectorRun, TheTextFormShowsThePaletteAndTheFigures) {
    const InspectorView& v = watch_->views.at(kFlameFade);
    std::vector<std::string> plain = host::inspector::panel_plain_text(v, 200);
    ASSERT_GE(plain.size(), 16u);
    char first[8];
    std::snprintf(first, sizeof first, "%c%02X%02X%02X", v.written.test(0) ? '*' : ' ', v.dac[0],
                  v.dac[1], v.dac[2]);
    EXPECT_EQ(plain[0].substr(0, 7), first);
    std::vector<std::string> coloured = host::inspector::panel_text(v, 80);
    EXPECT_EQ(coloured.size(), 16u + 1 + plain.size() - 16);
    EXPECT_NE(coloured[0].find("\x1b[48;2;"), std::string::npos);
}

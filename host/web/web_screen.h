#pragma once
#include "host/audio/audio_device.h"
#include "host/inspector/inspector_view.h"
#include "host/player/pacer.h"
#include "host/player/picture_inputs.h"
#include "host/player/player.h"
#include "host/web/page_bridge.h"
#include "machine/machine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace host::web {

// What the page asks of a run beyond the command line's options.
struct PageSettings {
    bool trace = false;         // every observed retrace's line to the browser's console
    bool full_speed = false;    // no pacing and no sound: as fast as the browser goes
    std::uint64_t pause_at = 0; // an observed retrace to pause at (0: none)
};

// The page's clock: performance.now(). A wait gives the browser its turn until the next
// display frame (requestAnimationFrame), so the pictures and the input keep flowing; at full
// speed the program only lets the browser in now and then.
class PageClock : public WallClock {
  public:
    explicit PageClock(bool full_speed) : full_speed_(full_speed) {}
    void watch(const Player& player) { player_ = &player; }

    TimePoint now() override;
    void sleep_until(TimePoint t) override;
    // Called before each of the browser's turns.
    void before_turns(std::function<void()> call) { before_turn_ = std::move(call); }

  private:
    void turn_coming() {
        if (before_turn_) before_turn_();
    }
    // At full speed the player asks the time a few times a frame, thousands of frames a
    // second, and each reading crosses into JavaScript; nothing there needs it finer than its
    // turns of tens of milliseconds, so it is read afresh every few asks and after each wait.
    static constexpr int kAsksPerReading = 8;
    void read_afresh() { asks_since_reading_ = kAsksPerReading; }

    bool full_speed_;
    const Player* player_ = nullptr;
    TimePoint last_turn_{};
    TimePoint last_reading_{};
    int asks_since_reading_ = kAsksPerReading;
    std::function<void()> before_turn_;
};

// Web Audio at its context's rate: the page schedules each delivery as a buffer source, back to
// back, a short queue ahead of the context's clock.
class PageAudio : public AudioDevice {
  public:
    explicit PageAudio(int rate) : rate_(rate) {}
    int rate() const override { return rate_; }
    void queue(std::span<const std::int16_t> samples) override;
    void stop() override { clear_samples(); }
    std::optional<std::size_t> queued() const override;
    void close() override;

  private:
    int rate_;
    bool closed_ = false;
};

// The canvas, the page's input and its status for the player.
class PageScreen : public Screen {
  public:
    PageScreen(const PageSettings& settings, WallClock& clock)
        : settings_(settings), clock_(clock) {}
    void watch(Player& player) { player_ = &player; }

    void take_input(Player& player) override;
    void frame(const machine::Machine& m, std::uint64_t frame, const OsdState& osd,
               bool now) override;
    void retrace(const machine::Machine& m, std::uint64_t n) override;
    // The last observed retrace shown so far.
    std::uint64_t last_retrace() const { return last_retrace_; }
    void seeking(double done) override;
    // Sends the status held back, before the page gets its turn.
    void flush_status();

  private:
    void key(Player& player, const PageInput& input);
    void report(const machine::Machine& m, const OsdState& osd);
    void show_inspector(const machine::Machine& m, bool now);

    const PageSettings& settings_;
    WallClock& clock_;
    Player* player_ = nullptr;
    PictureInputs inputs_;
    machine::IndexedImage indexed_;
    std::vector<std::uint8_t> rgba_;
    // The inspector's panel (F2): followed every frame, drawn while open.
    inspector::Inspector inspector_;
    inspector::InspectorView view_;
    machine::Image panel_;
    std::vector<std::uint8_t> panel_rgba_;
    bool inspector_open_ = false;
    bool inspector_shown_ = false;
    WallClock::TimePoint panel_drawn_at_{};
    WallClock::TimePoint last_shown_{};
    std::optional<machine::Nanoseconds> scenes_over_at_;
    std::uint64_t last_retrace_ = 0;
    std::optional<PageStatus> sent_, held_;
};

} // namespace host::web

#pragma once
// What the inspector panel shows of a machine at one moment, copied out of it through its
// read-only accessors, so that drawing it (or testing it) needs no machine and can change
// nothing in a run.
#include "machine/machine.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace host::inspector {

// A 320 x 200 picture's worth of memory: display memory or a block of the DOS heap.
struct PageView {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    static constexpr std::uint32_t kBytes = kWidth * kHeight;

    std::uint32_t linear = 0; // where it starts
    std::uint32_t bytes = 0;  // the block's size (kBytes for display memory)
    bool display = false;
    std::vector<std::uint8_t> pixels; // kBytes colour numbers
};

struct SoundView {
    bool card = false;
    std::uint16_t base_port = 0;
    int irq = 0;
    int dma_channel = 0;
    std::uint32_t rate_hz = 0; // from the time constant
    bool speaker = false;
    bool playing = false;
    std::uint32_t block_length = 0;
    std::uint64_t interrupts = 0; // served on the card's line
    // The channel as the card's position has it (the lazily pulled bytes counted in).
    std::uint32_t address = 0; // physical
    std::uint32_t block_start = 0;
    std::uint16_t count = 0;
    std::uint8_t mode = 0;
    bool masked = true;
    // The heap block the channel reads from, if it is in one, and what it holds.
    std::uint32_t buffer_start = 0;
    std::vector<std::uint8_t> buffer;
    // Where the blocks have gone back to the buffer's start from, once seen.
    std::optional<std::uint32_t> loop_end;
};

// One monitor frame of the time strip: shares of the frame's period, 0 to 1.
struct FrameTime {
    float busy = 0;
    float waiting = 0;
};

struct InspectorView {
    std::uint64_t frame = 0; // the monitor frame the view belongs to
    std::uint64_t retrace = 0;
    machine::Nanoseconds time = 0;

    std::array<std::uint8_t, 768> dac{};
    std::bitset<256> written; // since the frame before this one began
    int selected = 0;         // the entry whose components are shown

    std::vector<PageView> pages; // display memory first
    SoundView sound;

    std::vector<FrameTime> times; // oldest first, the latest last
    machine::BusCosts costs;
    std::uint8_t pic_mask = 0xFF;
    std::array<std::uint64_t, 8> interrupts{};
    std::vector<std::uint8_t> hooked_vectors;
    std::uint8_t post_code = 0;

    std::array<std::uint8_t, 256 * 14> font{}; // the machine's 8 x 14 ROM font
};

// Follows a machine from frame to frame for what one moment cannot tell: the share of each
// frame spent working and waiting, and where the sound blocks loop. It only reads.
class Inspector {
  public:
    // Frames of the time strip: four seconds.
    static constexpr std::size_t kFramesKept = 280;

    // Each monitor frame (a frame seen again, as when paused, changes nothing; a frame that
    // does not follow the last, as after a seek, starts the strip again).
    void observe_frame(const machine::Machine& m, std::uint64_t frame);
    // The view of `m` now. `selected` is the entry under the pointer, or none: the first
    // entry written in the last frame, else 0.
    InspectorView view(const machine::Machine& m, std::optional<int> selected = {}) const;
    // The same into `out`, reusing its buffers.
    void fill(const machine::Machine& m, InspectorView& out,
              std::optional<int> selected = {}) const;

  private:
    std::optional<std::uint64_t> last_frame_;
    machine::Nanoseconds last_time_ = 0;
    machine::Nanoseconds last_waited_ = 0;
    std::deque<FrameTime> times_;
    // The sound blocks: the start of the one seen last and the furthest end seen.
    std::uint32_t last_block_start_ = 0;
    std::uint32_t furthest_end_ = 0;
    std::optional<std::uint32_t> loop_end_;
};

} // namespace host::inspector

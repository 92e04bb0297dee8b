/*
 * Turns a machine's registers, counters and memory into a self-contained InspectorView.
 * observe_frame keeps what has to be compared between frames, namely the time shares and the sound
 * loop's end; fill reads everything else at the moment of the call and adds that history without
 * changing it. The time strip is therefore only as recent as the last observe_frame.
 */
#include "host/inspector/inspector_view.h"

#include <algorithm>
#include <cstring>

namespace host::inspector {

namespace {

// Bit 5 of the 8237's mode byte: when set, the channel counts its address down.
constexpr std::uint8_t kDecrement = 0x20;

// The channel's address as the card's position has it: the card pulls its bytes lazily, so
// the controller's own registers may lag a few milliseconds behind.
void fill_sound(const machine::Machine& m, SoundView& s) {
    const machine::SoundBlasterDsp* card = m.sound_card();
    s.card = card != nullptr;
    // Emptied before the early return and the heap search, so a reused view never keeps an earlier
    // buffer. Without a card the other fields keep their old values, so readers must test `card`
    // first.
    s.buffer.clear();
    if (!card) return;
    s.base_port = card->base_port();
    s.irq = card->irq_line();
    s.dma_channel = card->dma_channel();
    // Integer division: a time constant of 165 gives 1000000 / 91 = 10989 Hz.
    s.rate_hz = 1000000u / (256u - card->time_constant());
    s.speaker = card->speaker_on();
    s.playing = card->playing();
    s.block_length = card->block_length();
    s.interrupts = m.interrupts_served(card->irq_line());

    const machine::Dma8237::Channel& ch = m.dma().channel(card->dma_channel());
    std::uint32_t due = card->samples_due(m.now());
    bool down = ch.mode & kDecrement;
    // The sum wraps at 16 bits and never carries into the page: page 1, address FFF0h with 20h
    // bytes due gives 10010h.
    auto address = static_cast<std::uint16_t>(down ? ch.address - due : ch.address + due);
    s.address = std::uint32_t{ch.page} << 16 | address;
    s.block_start = std::uint32_t{ch.page} << 16 | ch.base_address;
    s.count = static_cast<std::uint16_t>(ch.count - due);
    s.mode = ch.mode;
    s.masked = ch.masked;

    // Searched by the block's start, not the moving address, so the buffer shown does not depend
    // on how far the transfer has got.
    for (const machine::Heap::Block& b : m.dos().heap().blocks()) {
        if (s.block_start >= b.linear && s.block_start < b.linear + b.bytes) {
            s.buffer_start = b.linear;
            std::span<const std::uint8_t> bytes = m.memory().span(b.linear, b.bytes);
            s.buffer.assign(bytes.begin(), bytes.end());
            break;
        }
    }
}

} // namespace

void Inspector::observe_frame(const machine::Machine& m, std::uint64_t frame) {
    // Returning before anything is stored keeps last_time_ at the first sight of this frame, so
    // the next step is measured from there.
    if (last_frame_ && frame == *last_frame_) return;
    if (last_frame_ && frame == *last_frame_ + 1) {
        machine::Nanoseconds elapsed = m.now() - last_time_;
        machine::Nanoseconds waited = m.time_waited() - last_waited_;
        FrameTime t;
        // Without elapsed time there is nothing to divide by and both shares stay 0. Otherwise 4
        // ms waited out of 16 gives 0.25 waiting and 0.75 busy.
        if (elapsed > 0) {
            t.waiting =
                std::clamp(static_cast<float>(waited) / static_cast<float>(elapsed), 0.f, 1.f);
            t.busy = 1.f - t.waiting;
        }
        times_.push_back(t);
        if (times_.size() > kFramesKept) times_.pop_front();
    } else {
        // A seek or a replay: what was followed belongs to another moment.
        times_.clear();
        // With the last start at 0, the first block after a seek cannot look like a jump back.
        last_block_start_ = furthest_end_ = 0;
    }
    last_frame_ = frame;
    last_time_ = m.now();
    last_waited_ = m.time_waited();

    if (const machine::SoundBlasterDsp* card = m.sound_card()) {
        const machine::Dma8237::Channel& ch = m.dma().channel(card->dma_channel());
        std::uint32_t start = std::uint32_t{ch.page} << 16 | ch.base_address;
        // A start below the previous one means the blocks went back, so the furthest end so far is
        // the loop's end. Blocks of 800h bytes at 20000h and 20800h, then 20000h again, give
        // 21000h, one past the last byte.
        if (start < last_block_start_ && furthest_end_ > 0) loop_end_ = furthest_end_;
        last_block_start_ = start;
        furthest_end_ = std::max(furthest_end_, start + card->block_length());
    }
}

InspectorView Inspector::view(const machine::Machine& m, std::optional<int> selected) const {
    InspectorView v;
    fill(m, v, selected);
    return v;
}

void Inspector::fill(const machine::Machine& m, InspectorView& v,
                     std::optional<int> selected) const {
    v.time = m.now();
    v.frame = machine::Vga::frame_at(m.now());
    v.retrace = m.retraces_observed();

    v.dac = m.vga().dac();
    // Frame 0 has no predecessor, and the unsigned subtraction would wrap.
    std::uint64_t since = v.frame > 0 ? v.frame - 1 : 0;
    v.written.reset();
    for (int i = 0; i < 256; ++i)
        if (m.vga().dac_written_since(i, since)) v.written.set(static_cast<std::size_t>(i));
    // A selection outside 0 to 255 counts as none.
    if (selected && *selected >= 0 && *selected < 256) {
        v.selected = *selected;
    } else {
        v.selected = 0;
        for (int i = 0; i < 256; ++i)
            if (v.written.test(static_cast<std::size_t>(i))) {
                v.selected = i;
                break;
            }
    }

    // Display memory, then each heap block that can hold a picture.
    std::size_t n = 0;
    // Overwrites the next PageView in place to reuse its pixel storage; the resize to n afterwards
    // drops those left from a longer list. A larger block shows only its first 64000 bytes.
    auto page = [&](std::uint32_t linear, std::uint32_t bytes, bool display) {
        if (v.pages.size() <= n) v.pages.emplace_back();
        PageView& p = v.pages[n++];
        p.linear = linear;
        p.bytes = bytes;
        p.display = display;
        std::span<const std::uint8_t> src = m.memory().span(linear, PageView::kBytes);
        p.pixels.assign(src.begin(), src.end());
    };
    page(machine::Memory::kGraphicsBase, PageView::kBytes, true);
    for (const machine::Heap::Block& b : m.dos().heap().blocks())
        if (b.bytes >= PageView::kBytes) page(b.linear, b.bytes, false);
    v.pages.resize(n);

    // Has to run before the loop-end test below, which reads the buffer bounds it sets.
    fill_sound(m, v.sound);
    // Only where it belongs to the buffer the channel reads now.
    v.sound.loop_end.reset();
    // The loop end is exclusive, so the buffer's start is refused and one past its last byte
    // accepted. An empty buffer accepts nothing.
    if (loop_end_ && *loop_end_ > v.sound.buffer_start &&
        *loop_end_ <= v.sound.buffer_start + v.sound.buffer.size())
        v.sound.loop_end = loop_end_;

    v.times.assign(times_.begin(), times_.end());
    v.costs = m.config().costs;
    v.pic_mask = m.pic().imr();
    for (int line = 0; line < 8; ++line)
        v.interrupts[static_cast<std::size_t>(line)] = m.interrupts_served(line);
    v.hooked_vectors.clear();
    for (int i = 0; i < 256; ++i)
        if (m.vector_hooked(static_cast<std::uint8_t>(i)))
            v.hooked_vectors.push_back(static_cast<std::uint8_t>(i));
    v.post_code = m.post_code();

    std::span<const std::uint8_t> font =
        m.memory().span(machine::Bios::kFont8x14.linear(), v.font.size());
    std::memcpy(v.font.data(), font.data(), v.font.size());
}

} // namespace host::inspector

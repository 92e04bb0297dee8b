#pragma once
#include "machine/clock.h"
#include "machine/image.h"
#include "machine/memory.h"
#include "machine/port_device.h"

#include <array>
#include <cstdint>
#include <functional>

namespace machine {

// VGA: mode 13h and text mode 3, the DAC, the input status register with its retrace
// timing, and what the monitor shows. The input status only changes with time, so a poll
// that reads what the read before gave lets the clock run to its next edge; a read that
// finds bit 3 risen since the read before is an observed retrace.
class Vga final : public PortDevice {
  public:
    enum class Mode : std::uint8_t { Text80x25 = 0x03, Graphics320x200 = 0x13 };

    static constexpr std::uint16_t kDacReadIndex = 0x3C7;
    static constexpr std::uint16_t kDacWriteIndex = 0x3C8;
    static constexpr std::uint16_t kDacData = 0x3C9;
    static constexpr std::uint16_t kInputStatus = 0x3DA;
    static constexpr int kTextColumns = 80;
    static constexpr int kTextRows = 25;

    // 25.175 MHz dot clock, 800 x 449 clocks per frame: 70.086 Hz.
    static Nanoseconds frame_start(std::uint64_t frame);
    static std::uint64_t frame_at(Nanoseconds t); // the frame whose start is at or before t
    // The vertical retrace lasts two lines of 800 clocks.
    static constexpr Nanoseconds kRetraceLength = 63555;
    static bool in_retrace(Nanoseconds t) { return t - frame_start(frame_at(t)) < kRetraceLength; }
    // The first moment after t at which bit 3 of the input status changes.
    static Nanoseconds next_status_change(Nanoseconds t);

    // `now` is the machine's clock; `retrace_observed` is called for each observed retrace.
    Vga(const Nanoseconds& now, std::function<void()> retrace_observed)
        : now_(now), retrace_observed_(std::move(retrace_observed)) {}
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    std::uint8_t port_read(std::uint16_t port) override;
    void port_write(std::uint16_t port, std::uint8_t value) override {
        if (port == kDacData) {
            write_dac_data(value);
        } else if (port == kDacWriteIndex) {
            write_index_ = value;
            write_component_ = 0;
        } else {
            write_register(port, value);
        }
    }
    std::optional<Nanoseconds> unchanged_until(std::uint16_t port, Nanoseconds now) const override {
        if (port == kInputStatus && status_repeated_) return next_status_change(now);
        return std::nullopt;
    }

    // One component into the DAC at the write index (palette uploads are most of all port
    // writes, so these are kept short).
    void write_dac_data(std::uint8_t value) {
        dac_[3 * write_index_ + write_component_] = value & 0x3F;
        dac_written_[write_index_] = frame_mark_;
        if (++write_component_ == 3) {
            write_component_ = 0;
            ++write_index_; // wraps from 255 to 0
        }
    }

    // The leading writes of a run that go to the DAC's write index and data ports, in order,
    // with the index and component kept in registers rather than reloaded after each byte;
    // returns how many it took. An entry set whole (its index, then three components) is
    // written in one step, as palette uploads do for all 256.
    template <class Writes> std::size_t write_dac_run(const Writes& writes) {
        std::uint8_t index = write_index_;
        int component = write_component_;
        const std::size_t size = std::size(writes);
        std::size_t n = 0;
        while (n < size) {
            const auto& w = writes[n];
            if (w.port == kDacWriteIndex) {
                if (n + 4 <= size && writes[n + 1].port == kDacData &&
                    writes[n + 2].port == kDacData && writes[n + 3].port == kDacData) {
                    std::uint8_t* entry = &dac_[3 * std::size_t{w.value}];
                    entry[0] = writes[n + 1].value & 0x3F;
                    entry[1] = writes[n + 2].value & 0x3F;
                    entry[2] = writes[n + 3].value & 0x3F;
                    dac_written_[w.value] = frame_mark_;
                    index = static_cast<std::uint8_t>(w.value + 1); // wraps from 255 to 0
                    component = 0;
                    n += 4;
                    continue;
                }
                index = w.value;
                component = 0;
            } else if (w.port == kDacData) {
                dac_[3 * index + component] = w.value & 0x3F;
                dac_written_[index] = frame_mark_;
                if (++component == 3) {
                    component = 0;
                    ++index;
                }
            } else {
                break;
            }
            ++n;
        }
        write_index_ = index;
        write_component_ = component;
        return n;
    }

    // The mode set of the video BIOS: display memory cleared, colour table loaded.
    void set_mode(Mode mode, Memory& memory);
    Mode mode() const { return mode_; }

    const std::array<std::uint8_t, 768>& dac() const { return dac_; }

    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    void set_cursor(int row, int column) {
        cursor_row_ = row;
        cursor_column_ = column;
    }

    // The picture on the monitor: 320 x 200 in mode 13h, 640 x 400 (8 x 16 cells) in text mode.
    // The cursor blinks with the frame count, on for 16 frames and off for 16.
    void render(const Memory& memory, std::uint64_t frame, Image& out) const;
    // The same picture as colour numbers: the DAC's 256 entries in mode 13h, the 16 text
    // colours in text mode. Cheaper for whoever converts the colours once per entry.
    void render_indexed(const Memory& memory, std::uint64_t frame, IndexedImage& out) const;

    // --- for an inspector: which DAC entries were written when
    // The monitor starts frame `frame` (the machine calls this before its observers).
    void start_frame(std::uint64_t frame) { frame_mark_ = static_cast<std::uint32_t>(frame + 1); }
    // Whether entry i was last written during frame `frame` or later.
    bool dac_written_since(int i, std::uint64_t frame) const {
        return dac_written_[static_cast<std::size_t>(i)] > frame;
    }

  private:
    void write_register(std::uint16_t port, std::uint8_t value);

    const Nanoseconds& now_;
    std::function<void()> retrace_observed_;
    std::uint8_t last_status_ = 0xFF; // no read yet: the first read cannot be a rising edge
    bool status_repeated_ = false;
    Mode mode_ = Mode::Text80x25;
    std::array<std::uint8_t, 768> dac_{};
    // The frame each entry was last written in, plus one (0: never), and the mark for now.
    std::array<std::uint32_t, 256> dac_written_{};
    std::uint32_t frame_mark_ = 0;
    std::uint8_t write_index_ = 0;
    std::uint8_t read_index_ = 0;
    int write_component_ = 0;
    int read_component_ = 0;
    int cursor_row_ = 0;
    int cursor_column_ = 0;
};

} // namespace machine

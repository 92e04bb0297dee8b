#include "host/player/picture_inputs.h"

namespace host {

bool PictureInputs::changed(const machine::Machine& m, std::uint64_t frame) {
    const machine::Vga& vga = m.vga();
    now_.clear();
    if (vga.mode() == machine::Vga::Mode::Graphics320x200) {
        now_.push_back(0x13);
        now_.insert(now_.end(), vga.dac().begin(), vga.dac().end());
        auto pixels = m.memory().graphics().first(64000);
        now_.insert(now_.end(), pixels.begin(), pixels.end());
    } else {
        now_.push_back(0x03);
        now_.push_back(static_cast<std::uint8_t>(vga.cursor_row()));
        now_.push_back(static_cast<std::uint8_t>(vga.cursor_column()));
        now_.push_back(static_cast<std::uint8_t>(frame / 16 % 2));
        auto cells =
            m.memory().text().first(2 * machine::Vga::kTextColumns * machine::Vga::kTextRows);
        now_.insert(now_.end(), cells.begin(), cells.end());
    }
    if (now_ == last_) return false;
    last_.swap(now_);
    return true;
}

} // namespace host

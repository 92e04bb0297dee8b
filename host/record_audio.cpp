#include "host/record_audio.h"

#include <algorithm>

namespace host {

machine::Nanoseconds RecordAudio::boundary(std::uint64_t j) const {
    return origin_ +
           static_cast<machine::Nanoseconds>(static_cast<__int128>(j) * machine::kSecond / rate_);
}

std::uint64_t RecordAudio::samples_until(machine::Nanoseconds time) const {
    if (time <= origin_) return 0;
    return static_cast<std::uint64_t>(static_cast<__int128>(time - origin_) * rate_ /
                                      machine::kSecond);
}

void RecordAudio::start(machine::Nanoseconds origin) {
    started_ = true;
    origin_ = position_ = origin;
    next_ = 0;
    sum_ = 0;
}

void RecordAudio::set_level(machine::Nanoseconds time, std::uint8_t level) {
    if (started_) advance_to(time);
    level_ = level;
}

void RecordAudio::advance_to(machine::Nanoseconds time) {
    if (!started_ || time <= position_) return;
    const std::int64_t centred = level_ - 0x80;
    for (;;) {
        machine::Nanoseconds end = boundary(next_ + 1);
        if (end > time) {
            sum_ += centred * (time - position_);
            position_ = time;
            return;
        }
        sum_ += centred * (end - position_);
        machine::Nanoseconds length = end - boundary(next_);
        // Mean level over the sample, scaled from 8 to 16 bits and rounded to nearest.
        std::int64_t scaled = sum_ * 256;
        std::int64_t mean = (scaled >= 0 ? scaled + length / 2 : scaled - length / 2) / length;
        out_.push_back(static_cast<std::int16_t>(std::clamp<std::int64_t>(mean, -32768, 32767)));
        sum_ = 0;
        position_ = end;
        ++next_;
    }
}

} // namespace host

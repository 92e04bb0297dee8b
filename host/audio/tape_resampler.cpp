/*
 * Averages a stepped level over output intervals whose length can change while running. set_ratio
 * only stores the new length; advance_to adopts it once the current sample is finished, so no
 * interval is resized halfway. level() integrates up to the change before switching.
 */
#include "host/audio/tape_resampler.h"

#include <cmath>
#include <stdexcept>

namespace host {

TapeResampler::TapeResampler(unsigned rate, std::uint8_t initial_level)
    : rate_(rate), step_(rate ? 1e9 / rate : 0), next_step_(step_), level_(initial_level - 128) {
    if (rate == 0) throw std::invalid_argument("an audio rate must be above 0");
}

void TapeResampler::set_ratio(double ratio) {
    ratio_ = ratio;
    next_step_ = ratio * 1e9 / rate_;
}

void TapeResampler::advance_to(machine::Nanoseconds time) {
    const auto t = static_cast<double>(time);
    while (t >= start_ + step_) {
        const double end = start_ + step_;
        area_ += level_ * (end - position_);
        // Dividing by this interval's own length keeps a constant level at the same value whatever
        // the ratio.
        output_.push_back(static_cast<std::int16_t>(std::lround(area_ * 256 / step_)));
        start_ = position_ = end;
        area_ = 0;
        step_ = next_step_;
    }
    if (t > position_) {
        area_ += level_ * (t - position_);
        position_ = t;
    }
}

void TapeResampler::level(machine::Nanoseconds time, std::uint8_t sample) {
    advance_to(time);
    level_ = sample - 128;
}

} // namespace host

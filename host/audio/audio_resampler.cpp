/*
 * Integrates the level over each output interval in integers alone, so splitting the time into
 * more calls leaves the samples unchanged. level() first brings the integral up to the change
 * through advance_to, then switches; advance_to closes the finished intervals and enter_interval
 * opens the next with an empty area.
 */
#include "host/audio/audio_resampler.h"

#include <stdexcept>

namespace host {

namespace {
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
}

AudioResampler::AudioResampler(unsigned rate, std::uint8_t initial_level)
    : rate_(rate), level_(initial_level - 128) {
    if (rate == 0) throw std::invalid_argument("an audio rate must be above 0");
    enter_interval(0);
}

machine::Nanoseconds AudioResampler::boundary(std::uint64_t n) const {
    // Splitting off whole seconds keeps the products small: at rate 48000, n = 48001 gives 1e9 +
    // 20833 ns.
    return static_cast<machine::Nanoseconds>(n / rate_ * kNsPerSecond +
                                             n % rate_ * kNsPerSecond / rate_);
}

std::uint64_t AudioResampler::intervals_ended_by(machine::Nanoseconds time) const {
    auto t = static_cast<std::uint64_t>(time);
    std::uint64_t n = t / kNsPerSecond * rate_ + t % kNsPerSecond * rate_ / kNsPerSecond;
    while (boundary(n + 1) <= time) ++n; // the estimate can fall one short
    return n;
}

void AudioResampler::enter_interval(std::uint64_t n) {
    next_index_ = n;
    interval_start_ = position_ = boundary(n);
    interval_end_ = boundary(n + 1);
    area_ = 0;
}

void AudioResampler::advance_to(machine::Nanoseconds time) {
    if (time >= interval_end_) {
        std::int64_t value = level_ * 256;
        if (position_ != interval_start_) { // the interval saw more than one level
            area_ += level_ * (interval_end_ - position_);
            machine::Nanoseconds length = interval_end_ - interval_start_;
            std::int64_t scaled = area_ * 256;
            // Integer division truncates toward zero, so half the length is added away from zero
            // to round to nearest for either sign.
            value = (scaled >= 0 ? scaled + length / 2 : scaled - length / 2) / length;
        }
        output_.push_back(static_cast<std::int16_t>(value));
        // Whole intervals at the one level up to `time`.
        std::uint64_t ended = intervals_ended_by(time);
        // The sample just pushed is one of those ended, hence the - 1: with next_index_ 5 and
        // ended 8, two more follow.
        output_.insert(output_.end(), static_cast<std::size_t>(ended - next_index_ - 1),
                       static_cast<std::int16_t>(level_ * 256));
        enter_interval(ended);
    }
    if (time > position_) {
        area_ += level_ * (time - position_);
        position_ = time;
    }
}

void AudioResampler::level(machine::Nanoseconds time, std::uint8_t sample) {
    advance_to(time);
    level_ = sample - 128;
}

} // namespace host

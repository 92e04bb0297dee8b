/*
 * Averages a stepped level over each output sample's interval. level() only queues changes;
 * render_until() consumes them in order and carries current_ and next_ over to the next call, so a
 * change has to be queued before rendering passes its time.
 */
#include "host/audio/audio_output_resampler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace host {

LevelResampler::LevelResampler(int rate) : rate_(rate) {
    if (rate <= 0) throw std::invalid_argument("audio rate must be positive");
}

machine::Nanoseconds LevelResampler::sample_start(std::int64_t k) const {
    return static_cast<machine::Nanoseconds>(static_cast<__int128>(k) * machine::kSecond / rate_);
}

void LevelResampler::level(machine::Nanoseconds time, std::uint8_t sample) {
    pending_.push_back({time, sample});
}

void LevelResampler::render_until(machine::Nanoseconds t, std::vector<std::int16_t>& out) {
    if (t < 0) return;
    auto end = static_cast<std::int64_t>(static_cast<__int128>(t) * rate_ / machine::kSecond);
    for (; next_ < end; ++next_) {
        machine::Nanoseconds a = sample_start(next_), b = sample_start(next_ + 1);
        machine::Nanoseconds pos = a;
        double area = 0;
        while (!pending_.empty() && pending_.front().time < b) {
            // A change older than this sample is moved up to its start, so it adds no negative
            // width.
            machine::Nanoseconds at = std::max(pending_.front().time, a);
            area += static_cast<double>(current_) * static_cast<double>(at - pos);
            pos = at;
            current_ = pending_.front().level;
            pending_.pop_front();
        }
        area += static_cast<double>(current_) * static_cast<double>(b - pos);
        double mean = area / static_cast<double>(b - a);
        // Level 128 is the zero line: a mean of 128 gives 0, a mean of 192 gives 16384.
        out.push_back(static_cast<std::int16_t>(std::lround((mean - 128.0) * 256.0)));
    }
}

} // namespace host

#include "host/audio/output_stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace host {

OutputStage::OutputStage(int rate) {
    if (rate <= 0) throw std::invalid_argument("an audio rate must be above 0");
    const double pi = std::numbers::pi;
    high_pass_ = std::exp(-2 * pi * kHighPassHz / rate);
    // Two sections of a Butterworth filter (bilinear transform, cookbook form).
    const double w = 2 * pi * std::min(kLowPassHz, 0.45 * rate) / rate;
    const std::array<double, 2> q = {0.54119610, 1.30656296};
    for (std::size_t i = 0; i < low_pass_.size(); ++i) {
        double alpha = std::sin(w) / (2 * q[i]);
        double a0 = 1 + alpha;
        Biquad& s = low_pass_[i];
        s.b0 = (1 - std::cos(w)) / 2 / a0;
        s.b1 = (1 - std::cos(w)) / a0;
        s.b2 = s.b0;
        s.a1 = -2 * std::cos(w) / a0;
        s.a2 = (1 - alpha) / a0;
    }
}

double OutputStage::Biquad::run(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

void OutputStage::Biquad::settle(double x) {
    // A low-pass passes a constant unchanged: y = x, and the transposed state follows.
    z2 = b2 * x - a2 * x;
    z1 = b1 * x - a1 * x + z2;
}

void OutputStage::reset() {
    settled_ = false;
}

void OutputStage::process(std::span<std::int16_t> samples) {
    for (std::int16_t& sample : samples) {
        double x = sample;
        if (!settled_) {
            settled_ = true;
            last_in_ = x;
            last_out_ = 0;
            for (Biquad& s : low_pass_) s.settle(0);
        }
        // y[n] = p (y[n-1] + x[n] - x[n-1]): a capacitor into the amplifier's input.
        double y = high_pass_ * (last_out_ + x - last_in_);
        last_in_ = x;
        last_out_ = y;
        for (Biquad& s : low_pass_) y = s.run(y);
        sample = static_cast<std::int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
    }
}

} // namespace host

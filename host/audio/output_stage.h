#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace host {

// What the loudspeaker gets of the card's output. The card's analogue stage has a coupling
// capacitor, so a constant level (the power-on hiss sits far below silence) does not reach the
// speaker: a first-order high-pass of a few hertz. Its output filter then takes away what lies
// above the card's own band: without it the steps of the 8 kHz samples are mirrored up to the
// host rate's limit and sound harsh. A fourth-order Butterworth low-pass does that here.
// Samples are signed 16-bit at the host rate, filtered in place; the filters' state carries
// from one call to the next.
class OutputStage {
  public:
    static constexpr double kHighPassHz = 5;
    static constexpr double kLowPassHz = 3600; // below 4 kHz, half the music's 8 kHz rate

    explicit OutputStage(int rate);
    void process(std::span<std::int16_t> samples);
    // Forget the past: the next sample passes as if it had always been the level (no thump
    // after a seek).
    void reset();

  private:
    struct Biquad {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double run(double x);
        void settle(double x); // the state of a long run of x
    };

    double high_pass_ = 0; // pole of the high-pass
    double last_in_ = 0;
    double last_out_ = 0;
    bool settled_ = false;
    std::array<Biquad, 2> low_pass_;
};

} // namespace host

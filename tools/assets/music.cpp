// A one-bar loop in A minor at about 130 beats a minute, and the turnaround bar that leads back
// into it: drums, a plucked bass, a soft arpeggio and a square lead, synthesised sample by sample.
#include "tools/assets/music.h"

#include "tools/assets/detmath.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace assets {

namespace {

constexpr int kSteps = 16;    // sixteenth notes in a bar
constexpr double kTop = 3600; // no partial above this, well below half the sample rate

int step_start(int step) {
    return step * kBarSamples / kSteps;
}

double frequency(int midi_note) {
    return 440 * exponential((midi_note - 69) / 12.0 * 0.69314718055994531);
}

struct Note {
    int step;
    int length; // in steps
    int pitch;  // MIDI note number
};

struct Hit {
    int step;
    double level;
};

struct Bar {
    std::vector<Hit> kick, snare, hat;
    std::vector<Note> bass, arp, lead;
};

// A deterministic noise source: the same numbers on every machine.
class Noise {
  public:
    double next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<double>(static_cast<std::int32_t>(state_ >> 8 & 0xFFFF) - 32768) / 32768;
    }

  private:
    std::uint32_t state_ = 0x2545F491u;
};

// Sum of partials k = 1.. of a fundamental at phase theta, by the recurrence
// sin((k + 1) t) = 2 cos t sin(k t) - sin((k - 1) t), with amplitude amp(k).
template <class Amp> double partials(double theta, int count, Amp amp) {
    double s1 = sine(theta), c1 = cosine(theta);
    double previous = 0, current = s1, sum = 0;
    for (int k = 1; k <= count; ++k) {
        sum += amp(k) * current;
        double next = 2 * c1 * current - previous;
        previous = current;
        current = next;
    }
    return sum;
}

void add_kick(std::vector<double>& out, int at, double level) {
    double phase = 0;
    int length = kSampleRate * 35 / 100;
    for (int i = 0; i < length && at + i < kBarSamples; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double f = 48 + 120 * exponential(-t / 0.025);
        phase += 2 * kPi * f / kSampleRate;
        double body = sine(phase) * exponential(-t / 0.14);
        double click = i < 40 ? (1 - i / 40.0) * 0.3 : 0;
        double v = (body + click) * 1.6;
        out[at + i] += level * v / (1 + absd(v)) * 1.2; // a little saturation for weight
    }
}

void add_snare(std::vector<double>& out, int at, double level, double decay, Noise& noise) {
    double low = 0, band = 0;
    int length = static_cast<int>(kSampleRate * decay * 5);
    for (int i = 0; i < length && at + i < kBarSamples; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double n = noise.next();
        low += (n - low) * 0.55;     // keep the top of the hiss down
        band += (low - band) * 0.08; // and take away the rumble
        double hiss = (low - band) * exponential(-t / decay);
        double tone = sine(2 * kPi * 180 * t) * exponential(-t / 0.04) * 0.6;
        out[at + i] += level * (hiss * 1.3 + tone);
    }
}

void add_hat(std::vector<double>& out, int at, double level, Noise& noise) {
    double previous = 0, soft = 0;
    int length = kSampleRate * 5 / 100;
    for (int i = 0; i < length && at + i < kBarSamples; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double n = noise.next();
        double high = n - previous; // a first difference keeps the top of the noise
        previous = n;
        soft += (high - soft) * 0.6; // and a gentle low-pass takes the fizz off it
        out[at + i] += level * soft * 0.55 * exponential(-t / 0.012);
    }
}

// A straight attack, full level while the gate is open, and a straight release.
double envelope(double t, double gate, double attack, double release) {
    if (t < attack) return t / attack;
    if (t < gate) return 1;
    return clamp01(1 - (t - gate) / release);
}

void add_bass(std::vector<double>& out, const Note& note, double level) {
    double f = frequency(note.pitch);
    int count = static_cast<int>(kTop / f);
    int start = step_start(note.step);
    double gate = (step_start(note.step + note.length) - start) * 0.8 / kSampleRate;
    double phase = 0;
    for (int i = start; i < kBarSamples; ++i) {
        double t = static_cast<double>(i - start) / kSampleRate;
        double env = envelope(t, gate, 0.004, 0.02);
        if (t > gate && env <= 0) break;
        phase += 2 * kPi * f / kSampleRate;
        // a plucked sawtooth: bright at first, then mellow
        double fall = 0.35 + 6 * t;
        double v = partials(phase, count, [&](int k) { return exponential(-(k - 1) * fall) / k; });
        out[i] += level * env * v;
    }
}

void add_arp(std::vector<double>& out, const Note& note, double level) {
    double f = frequency(note.pitch);
    int count = static_cast<int>(kTop / f);
    int start = step_start(note.step);
    double phase = 0;
    int length = step_start(note.step + 1) - start;
    for (int i = start; i < start + length && i < kBarSamples; ++i) {
        double t = static_cast<double>(i - start) / kSampleRate;
        phase += 2 * kPi * f / kSampleRate;
        // odd partials falling as 1/k^2: a soft triangle
        double v = partials(phase, count, [](int k) { return k % 2 ? 1.0 / (k * k) : 0.0; });
        double env = (t < 0.003 ? t / 0.003 : 1) * exponential(-t / 0.045);
        double tail = i >= start + length - 40 ? (start + length - i) / 40.0 : 1;
        out[i] += level * env * tail * v;
    }
}

void add_lead(std::vector<double>& out, const Note& note, double level) {
    double f = frequency(note.pitch);
    int start = step_start(note.step);
    double gate = (step_start(note.step + note.length) - start) * 0.85 / kSampleRate;
    double phase = 0;
    for (int i = start; i < kBarSamples; ++i) {
        double t = static_cast<double>(i - start) / kSampleRate;
        double env = envelope(t, gate, 0.006, 0.035);
        if (t > gate && env <= 0) break;
        double vibrato = t > 0.12 ? 0.004 * sine(2 * kPi * 5.5 * (t - 0.12)) : 0;
        double fv = f * (1 + vibrato);
        phase += 2 * kPi * fv / kSampleRate;
        int count = static_cast<int>(kTop / fv);
        // a square wave with its upper partials rounded off
        double v = partials(phase, count,
                            [](int k) { return k % 2 ? 1.0 / k / (1 + 0.08 * k * k / 9) : 0.0; });
        double decay = 0.75 + 0.25 * exponential(-t / 0.09);
        out[i] += level * env * decay * v;
    }
}

std::vector<double> render(const Bar& bar) {
    std::vector<double> out(kBarSamples, 0.0);
    Noise noise;
    for (const Hit& h : bar.kick) add_kick(out, step_start(h.step), h.level);
    for (const Hit& h : bar.snare)
        add_snare(out, step_start(h.step), h.level, h.level < 0.5 ? 0.035 : 0.07, noise);
    for (const Hit& h : bar.hat) add_hat(out, step_start(h.step), h.level, noise);
    for (const Note& n : bar.bass) add_bass(out, n, 0.32);
    for (const Note& n : bar.arp) add_arp(out, n, 0.16);
    for (const Note& n : bar.lead) add_lead(out, n, 0.2);
    return out;
}

// MIDI note numbers
constexpr int E2 = 40, F2 = 41, G2 = 43, Gs2 = 44, A2 = 45, B2 = 47;
constexpr int E3 = 52, F3 = 53, G3 = 55, Gs3 = 56, A3 = 57, B3 = 59;
constexpr int C4 = 60, D4 = 62, E4 = 64, Gs4 = 68, A4 = 69, B4 = 71, C5 = 72, D5 = 74, E5 = 76;

std::vector<Hit> hats() {
    std::vector<Hit> h;
    for (int s = 0; s < kSteps; ++s)
        h.push_back({s, s % 4 == 2 ? 0.55 : (s % 2 == 0 ? 0.4 : 0.22)});
    return h;
}

// Four sixteenths per chord: root, third, fifth, third.
void arpeggio(std::vector<Note>& arp, int from, int steps, std::array<int, 3> chord) {
    const std::array<int, 4> order{0, 1, 2, 1};
    for (int s = from; s < from + steps; ++s) arp.push_back({s, 1, chord[order[(s - from) % 4]]});
}

Bar loop_bar() {
    Bar bar;
    bar.kick = {{0, 1}, {4, 0.9}, {8, 1}, {10, 0.7}, {12, 0.9}};
    bar.snare = {{4, 0.8}, {12, 0.8}};
    bar.hat = hats();
    bar.bass = {{0, 2, A2}, {2, 1, A3},  {3, 1, A2},  {4, 2, A2},  {6, 1, G2},  {7, 1, A2},
                {8, 2, F2}, {10, 1, F3}, {11, 1, F2}, {12, 2, G2}, {14, 1, G3}, {15, 1, B2}};
    arpeggio(bar.arp, 0, 8, {A3, C4, E4});
    arpeggio(bar.arp, 8, 4, {F3, A3, C4});
    arpeggio(bar.arp, 12, 4, {G3, B3, D4});
    bar.lead = {{0, 3, A4}, {3, 1, C5},  {4, 2, E5},  {6, 1, D5}, {7, 1, C5},
                {8, 2, C5}, {10, 2, A4}, {12, 2, B4}, {14, 1, D5}};
    return bar;
}

Bar turnaround_bar() {
    Bar bar;
    bar.kick = {{0, 1}, {4, 0.9}, {8, 1}, {12, 0.9}};
    bar.snare = {{4, 0.8}, {10, 0.45}, {12, 0.8}, {13, 0.45}, {14, 0.6}};
    bar.hat = hats();
    bar.bass = {{0, 2, F2},   {2, 1, F3},  {3, 1, F2},  {4, 2, G2},  {6, 1, G3},
                {7, 1, G2},   {8, 2, E2},  {10, 1, E3}, {11, 1, E2}, {12, 1, E2},
                {13, 1, Gs2}, {14, 1, B2}, {15, 1, E3}};
    arpeggio(bar.arp, 0, 4, {F3, A3, C4});
    arpeggio(bar.arp, 4, 4, {G3, B3, D4});
    arpeggio(bar.arp, 8, 8, {E3, Gs3, B3});
    bar.lead = {{0, 2, A4},  {2, 2, C5},  {4, 2, B4},  {6, 2, D5},  {8, 3, E5},
                {11, 1, D5}, {12, 1, C5}, {13, 1, B4}, {14, 1, Gs4}};
    return bar;
}

// Whatever still sounds in the last few milliseconds fades out, so that each bar ends in silence
// and any bar may follow any other without a click.
void fade_end(std::vector<double>& bar) {
    constexpr int kFade = 80;
    for (int i = 0; i < kFade; ++i) bar[kBarSamples - 1 - i] *= static_cast<double>(i) / kFade;
}

} // namespace

Music compose_music() {
    std::vector<double> loop = render(loop_bar());
    std::vector<double> turn = render(turnaround_bar());
    fade_end(loop);
    fade_end(turn);
    double peak = 0;
    for (double v : loop) peak = maxd(peak, absd(v));
    for (double v : turn) peak = maxd(peak, absd(v));
    // Headroom: the loudest sample reaches 110 of the 127 steps above and below the middle.
    double gain = 110 / peak;
    auto to_bytes = [&](const std::vector<double>& bar) {
        std::vector<std::uint8_t> bytes(kBarSamples);
        for (int i = 0; i < kBarSamples; ++i)
            bytes[i] = static_cast<std::uint8_t>(128 + round_to_long(bar[i] * gain));
        return bytes;
    };
    return {to_bytes(loop), to_bytes(turn)};
}

} // namespace assets

#pragma once
// Arithmetic that gives the same bits with every compiler and C library: only +, -, *, / and
// sqrt, which IEEE 754 rounds exactly, and no call into libm's transcendental functions. The
// generator is built with -ffp-contract=off so that no compiler fuses a multiply and an add.
#include <cmath>
#include <cstdint>

namespace assets {

constexpr double kPi = 3.14159265358979323846;

inline double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline double clampd(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline double mix(double a, double b, double t) {
    return a + (b - a) * t;
}
inline double smoothstep(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline double absd(double v) {
    return v < 0 ? -v : v;
}
inline double maxd(double a, double b) {
    return a > b ? a : b;
}
inline double mind(double a, double b) {
    return a < b ? a : b;
}
inline double root(double v) {
    return std::sqrt(v);
} // correctly rounded by IEEE 754

// sin by a Taylor series after reduction to [-pi/2, pi/2]; accurate to about 1e-15.
inline double sine(double x) {
    double turns = x / (2 * kPi);
    double whole =
        static_cast<double>(static_cast<std::int64_t>(turns < 0 ? turns - 0.5 : turns + 0.5));
    double r = x - whole * (2 * kPi); // now in [-pi, pi]
    if (r > kPi / 2) r = kPi - r;
    if (r < -kPi / 2) r = -kPi - r;
    double r2 = r * r;
    double term = r, sum = r;
    for (int k = 1; k <= 12; ++k) {
        term = -term * r2 / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}
inline double cosine(double x) {
    return sine(x + kPi / 2);
}

// e^x by halving until small, a series, and squaring back.
inline double exponential(double x) {
    int halvings = 0;
    while (absd(x) > 0.5) {
        x /= 2;
        ++halvings;
    }
    double term = 1, sum = 1;
    for (int k = 1; k <= 14; ++k) {
        term = term * x / k;
        sum += term;
    }
    for (int i = 0; i < halvings; ++i) sum *= sum;
    return sum;
}

inline double power_int(double base, int n) {
    double r = 1;
    while (n > 0) {
        if (n & 1) r *= base;
        base *= base;
        n >>= 1;
    }
    return r;
}

// Rounds half away from zero.
inline long round_to_long(double v) {
    return static_cast<long>(v < 0 ? v - 0.5 : v + 0.5);
}

} // namespace assets

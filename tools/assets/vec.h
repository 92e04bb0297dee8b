/*
 * Gives scenes their building blocks: vector arithmetic, distances to simple shapes, blends that
 * join or carve them, turns and a repeatable noise. A distance is negative inside a shape and
 * positive outside, which is why negating one and taking a maximum cuts that shape away.
 * Everything is a pure function of its arguments.
 */
#pragma once
// Small vectors and signed distance primitives for the procedural pictures.
#include "tools/assets/detmath.h"

namespace assets {

struct Vec2 {
    double x = 0, y = 0;
};
struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline Vec3 operator/(Vec3 a, Vec3 b) {
    return {a.x / b.x, a.y / b.y, a.z / b.z};
}
inline double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double length(Vec3 a) {
    return root(dot(a, a));
}
inline double length(Vec2 a) {
    return root(a.x * a.x + a.y * a.y);
}
// The length is a divisor, so a must not be the zero vector.
inline Vec3 normalize(Vec3 a) {
    return a * (1 / length(a));
}
inline Vec3 absv(Vec3 a) {
    return {absd(a.x), absd(a.y), absd(a.z)};
}
inline Vec3 maxv(Vec3 a, double m) {
    return {maxd(a.x, m), maxd(a.y, m), maxd(a.z, m)};
}

// Polynomial smooth minimum and maximum: k is the width of the blend.
inline double smin(double a, double b, double k) {
    // Where a and b differ by k or more, h is 0 or 1 and the plain minimum comes out. Where they
    // are equal the result dips k / 4 below them, 0.025 for k = 0.1, which fills the seam.
    double h = clamp01(0.5 + 0.5 * (b - a) / k);
    return mix(b, a, h) - k * h * (1 - h);
}
inline double smax(double a, double b, double k) {
    return -smin(-a, -b, k);
}

inline double sd_sphere(Vec3 p, double r) {
    return length(p) - r;
}

// A bound, not an exact distance, but good enough to march.
inline double sd_ellipsoid(Vec3 p, Vec3 r) {
    // k0 is 1 on the surface, less inside and more outside, so the factor k0 - 1 gives the sign.
    double k0 = length(p / r);
    double k1 = length(p / (r * r));
    return k0 * (k0 - 1) / k1;
}

inline double sd_round_box(Vec3 p, Vec3 half, double radius) {
    // The box is shrunk by radius and grown again at the end, so half is the outer extent,
    // rounding included. Outside, the first term counts; inside, the second.
    Vec3 q = absv(p) - half + Vec3{radius, radius, radius};
    return length(maxv(q, 0)) + mind(maxd(q.x, maxd(q.y, q.z)), 0) - radius;
}

inline double sd_capsule(Vec3 p, Vec3 a, Vec3 b, double r) {
    Vec3 pa = p - a, ba = b - a;
    // The nearest point of the segment, 0 at a and 1 at b. The two ends must differ, as their
    // squared distance is a divisor.
    double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - r;
}

// Rotation about the y axis and the x axis by precomputed cosine and sine.
inline Vec3 turn_y(Vec3 p, double c, double s) {
    // With c = 0 and s = 1, x turns to -z and z to x; passing -s turns back.
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
inline Vec3 turn_x(Vec3 p, double c, double s) {
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
inline Vec3 turn_z(Vec3 p, double c, double s) {
    return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

} // namespace assets

namespace assets {

// Smooth value noise in [0, 1]: a hash of the integer lattice, blended with smoothstep weights.
inline double lattice(long x, long y, long z) {
    // The cast keeps the low 32 bits, so negative coordinates hash as well as positive ones.
    auto h = static_cast<std::uint32_t>(x * 73856093L ^ y * 19349663L ^ z * 83492791L);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0;
}

inline double value_noise(Vec3 p) {
    // The cast cuts toward zero, so negative values step one down: -0.3 lands in cell -1. An exact
    // -2.0 lands in cell -3 with weight 1, which picks the same corner.
    double fx = p.x < 0 ? static_cast<double>(static_cast<long>(p.x) - 1)
                        : static_cast<double>(static_cast<long>(p.x));
    double fy = p.y < 0 ? static_cast<double>(static_cast<long>(p.y) - 1)
                        : static_cast<double>(static_cast<long>(p.y));
    double fz = p.z < 0 ? static_cast<double>(static_cast<long>(p.z) - 1)
                        : static_cast<double>(static_cast<long>(p.z));
    double tx = smoothstep(0, 1, p.x - fx), ty = smoothstep(0, 1, p.y - fy),
           tz = smoothstep(0, 1, p.z - fz);
    auto ix = static_cast<long>(fx), iy = static_cast<long>(fy), iz = static_cast<long>(fz);
    double v[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) v[a][b][c] = lattice(ix + a, iy + b, iz + c);
    // Blended along x first; the two digits name the y and z corner.
    double x00 = mix(v[0][0][0], v[1][0][0], tx), x10 = mix(v[0][1][0], v[1][1][0], tx);
    double x01 = mix(v[0][0][1], v[1][0][1], tx), x11 = mix(v[0][1][1], v[1][1][1], tx);
    return mix(mix(x00, x10, ty), mix(x01, x11, ty), tz);
}

} // namespace assets

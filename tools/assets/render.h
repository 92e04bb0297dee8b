#pragma once
// Sphere tracing of a signed distance scene seen from the front, with an orthographic camera
// looking down -z. Pixels are 5/6 as wide as they are tall, as on the 4:3 monitor.
#include "tools/assets/vec.h"

namespace assets {

struct Camera {
    double height = 2.4; // world units from the bottom row to the top row
    int width_px = 158;
    int height_px = 200;
    double centre_y = 0;

    double unit() const { return height / height_px; }
    Vec2 ray_at(double px, double py) const {
        return {(px - width_px / 2.0) * unit() * (5.0 / 6.0),
                centre_y + (height_px / 2.0 - py) * unit()};
    }
};

template <class Scene>
bool march(const Scene& scene, Vec3 origin, Vec3 dir, double far, Vec3& hit) {
    double t = 0;
    for (int i = 0; i < 300 && t < far; ++i) {
        Vec3 p = origin + dir * t;
        double d = scene.distance(p);
        if (d < 0.0005) {
            hit = p;
            return true;
        }
        t += d * 0.7;
    }
    return false;
}

template <class Scene> Vec3 surface_normal(const Scene& scene, Vec3 p) {
    const double e = 0.002;
    Vec3 n{scene.distance(p + Vec3{e, 0, 0}) - scene.distance(p - Vec3{e, 0, 0}),
           scene.distance(p + Vec3{0, e, 0}) - scene.distance(p - Vec3{0, e, 0}),
           scene.distance(p + Vec3{0, 0, e}) - scene.distance(p - Vec3{0, 0, e})};
    return normalize(n);
}

// 1 in the open, falling toward 0 in creases and hollows.
template <class Scene> double occlusion(const Scene& scene, Vec3 p, Vec3 n, double reach) {
    double shade = 0, weight = 1;
    for (int i = 1; i <= 6; ++i) {
        double h = reach * i / 6;
        double d = scene.distance(p + n * h);
        shade += (h - d) * weight;
        weight *= 0.7;
    }
    return clamp01(1 - shade * 2.2 / reach);
}

// Soft shadow toward a light in direction l.
template <class Scene> double shadow(const Scene& scene, Vec3 p, Vec3 l, double softness) {
    double lit = 1, t = 0.01;
    for (int i = 0; i < 80 && t < 3; ++i) {
        double d = scene.distance(p + l * t);
        if (d < 0.0002) return 0;
        lit = mind(lit, softness * d / t);
        t += clampd(d, 0.005, 0.1);
    }
    return clamp01(lit);
}

// The ordered dither both pictures are shaded with.
inline constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace assets

// A human skull seen from the front, as signed distance fields, lit from the upper left.
#include "tools/assets/pictures.h"
#include "tools/assets/render.h"

#include <array>
#include <optional>

namespace assets {

namespace {

// One tooth, standing on the dental arch: a rounded block, narrower toward its root.
struct Tooth {
    Vec3 centre;
    double c = 1, s = 0; // direction along the arch
    double half_w = 0, half_h = 0;
    double edge_y = 0, root_y = 0; // the biting edge and the gum

    double distance(Vec3 q) const {
        Vec3 local = turn_y(q - centre, c, -s);
        double toward_root = clamp01((local.y + centre.y - edge_y) / (root_y - edge_y));
        local.x *= 1 + 0.22 * toward_root;
        return sd_round_box(local, {half_w - 0.003, half_h, 0.035}, 0.02);
    }
};

struct SkullScene {
    static constexpr int kTeethPerSide = 6;
    static constexpr double kArch = 0.3; // radius of the dental arch
    static constexpr double kArchFront = 0.6;
    static constexpr double kBite = -0.655; // where upper and lower teeth meet, at the middle

    std::array<Tooth, 2 * kTeethPerSide> teeth_{};

    SkullScene() {
        // incisors, canine, premolars, molar; the canine longest
        const std::array<double, kTeethPerSide> widths{0.074, 0.06, 0.064, 0.057, 0.057, 0.07};
        const std::array<double, kTeethPerSide> lengths{0.125, 0.105, 0.135, 0.1, 0.095, 0.09};
        double a = 0;
        for (int i = 0; i < kTeethPerSide; ++i) {
            double w = widths[i] / kArch;
            double angle = a + w / 2;
            a += w;
            // the line of the bite curves up toward the back, as a smile does
            double bite = kBite + 0.05 * (angle * angle);
            double c = cosine(angle), s = sine(angle);
            Vec3 on_arch{kArch * s, 0, kArchFront - kArch + kArch * c};
            Tooth up;
            up.c = c;
            up.s = s;
            up.half_w = widths[i] / 2;
            up.half_h = lengths[i] / 2;
            up.edge_y = bite + 0.004;
            up.root_y = bite + lengths[i];
            up.centre = on_arch + Vec3{0, bite + 0.004 + lengths[i] / 2, 0};
            Tooth down = up;
            down.half_w = widths[i] / 2 * 0.88;
            down.half_h = lengths[i] * 0.4;
            down.edge_y = bite - 0.004;
            down.root_y = bite - lengths[i] * 0.8;
            down.centre = on_arch + Vec3{0, bite - 0.004 - lengths[i] * 0.4, -0.015};
            teeth_[2 * i] = up;
            teeth_[2 * i + 1] = down;
        }
    }

    double teeth(Vec3 q) const {
        double d = 1e9;
        for (const Tooth& t : teeth_) d = mind(d, t.distance(q));
        return d;
    }

    // The bone without its openings.
    static double bone(Vec3 p, Vec3 q) {
        // cranium: a broad vault, widest above the ears, the forehead flatter than the back
        double d = sd_ellipsoid(p - Vec3{0, 0.36, -0.08}, {0.64, 0.7, 0.8});
        d = smin(d, sd_ellipsoid(p - Vec3{0, 0.5, -0.1}, {0.62, 0.55, 0.74}), 0.1);
        d = smin(d, sd_ellipsoid(p - Vec3{0, 0.2, 0.2}, {0.5, 0.55, 0.55}), 0.1);
        // narrowing at the temples, above the cheekbones
        d = smax(d, -sd_ellipsoid(q - Vec3{0.72, -0.08, 0.1}, {0.16, 0.26, 0.36}), 0.12);
        // face below the brow, narrower than the vault
        d = smin(d, sd_ellipsoid(p - Vec3{0, -0.17, 0.18}, {0.36, 0.38, 0.46}), 0.12);
        // cheekbones and their arches back toward the ears
        d = smin(d, sd_ellipsoid(q - Vec3{0.38, -0.19, 0.32}, {0.15, 0.11, 0.2}), 0.08);
        d = smin(d, sd_capsule(q, {0.44, -0.18, 0.2}, {0.5, -0.15, -0.25}, 0.06), 0.07);
        // brow ridge
        d = smin(d, sd_capsule(q, {0.0, 0.14, 0.66}, {0.4, 0.16, 0.52}, 0.05), 0.08);
        // upper jaw, carrying the teeth, with hollows under the cheekbones
        d = smin(d, sd_ellipsoid(p - Vec3{0, -0.47, 0.32}, {0.27, 0.12, 0.28}), 0.07);
        d = smax(d, -sd_ellipsoid(q - Vec3{0.37, -0.45, 0.3}, {0.11, 0.17, 0.22}), 0.07);
        return d;
    }

    static double openings(Vec3 p, Vec3 q) {
        // eye sockets, deep, the outer corners a little lower
        Vec3 o = turn_z(q - Vec3{0.24, 0.0, 0.6}, 0.98, 0.2);
        double d = sd_round_box(o, {0.195, 0.165, 0.6}, 0.125);
        // nasal opening: narrow at the top, wide at the bottom
        double nose = smin(sd_ellipsoid(p - Vec3{0, -0.19, 0.6}, {0.05, 0.1, 0.5}),
                           sd_ellipsoid(p - Vec3{0, -0.31, 0.6}, {0.1, 0.08, 0.5}), 0.06);
        d = mind(d, nose);
        return d;
    }

    // The lower jaw: chin, body and the rising branches behind the cheekbones.
    static double jaw(Vec3 p, Vec3 q) {
        double d = sd_ellipsoid(p - Vec3{0, -0.92, 0.37}, {0.12, 0.09, 0.11});
        d = smin(d, sd_capsule(q, {0.08, -0.89, 0.35}, {0.33, -0.76, 0.0}, 0.07), 0.1);
        d = smin(d, sd_capsule(q, {0.36, -0.74, -0.04}, {0.42, -0.3, -0.16}, 0.055), 0.06);
        d = smin(d, sd_ellipsoid(p - Vec3{0, -0.79, 0.34}, {0.26, 0.1, 0.25}), 0.05);
        return d;
    }

    // Everything with its openings: what rays hit.
    double distance(Vec3 p) const {
        Vec3 q{absd(p.x), p.y, p.z};
        double d = smax(bone(p, q), -openings(p, q), 0.03);
        d = mind(d, jaw(p, q));
        if (p.y < -0.45 && p.y > -0.85 && p.z > 0) d = mind(d, teeth(q));
        return d;
    }

    // The closed outer shape; how deep a point lies inside it says how little light reaches it.
    double envelope(Vec3 p) const {
        Vec3 q{absd(p.x), p.y, p.z};
        double d = mind(bone(p, q), jaw(p, q));
        return smin(d, sd_ellipsoid(p - Vec3{0, -0.65, 0.3}, {0.3, 0.18, 0.27}), 0.05);
    }
};

constexpr std::array<std::array<int, 4>, 6> kBoneRamp{{
    // index, red, green, blue
    {1, 14, 8, 5},
    {6, 58, 40, 27},
    {13, 120, 96, 70},
    {20, 184, 164, 128},
    {26, 226, 214, 182},
    {30, 255, 251, 236},
}};

void bone_palette(pakfile::Picture& picture) {
    for (int e = 1; e < 31; ++e) {
        int k = 0;
        while (kBoneRamp[k + 1][0] < e) ++k;
        const auto& a = kBoneRamp[k];
        const auto& b = kBoneRamp[k + 1];
        for (int c = 0; c < 3; ++c)
            picture.palette[e * 3 + c] = static_cast<std::uint8_t>(
                a[c + 1] + (b[c + 1] - a[c + 1]) * (e - a[0]) / (b[0] - a[0]));
    }
}

// The light the camera sees from the skull along the ray through (x, y) in world units, 0 to 1;
// nothing when the ray misses.
std::optional<double> skull_light(const SkullScene& scene, Vec2 r) {
    const Vec3 light = normalize({-0.55, 0.6, 0.6});
    const Vec3 view{0, 0, 1};
    Vec3 p;
    if (!march(scene, {r.x, r.y, 2}, {0, 0, -1}, 4, p)) return std::nullopt;
    Vec3 n = surface_normal(scene, p);
    double diffuse = maxd(dot(n, light), 0) * shadow(scene, p, light, 8);
    double ao = occlusion(scene, p, n, 0.12);
    Vec3 h = normalize(light + view);
    double specular = power_int(maxd(dot(n, h), 0), 16) * 0.12;
    double rim = power_int(1 - maxd(dot(n, view), 0), 3) * 0.15;
    double depth = smoothstep(0.0, 0.14, -scene.envelope(p));
    // bone is not plastic: a faint mottling at two scales
    double grain = 0.65 * value_noise(p * 9) + 0.35 * value_noise(p * 23);
    double albedo = 0.88 + 0.14 * grain;
    double v =
        (0.1 + 0.8 * diffuse * albedo + specular + rim) * (0.3 + 0.7 * ao) * (1 - 0.88 * depth);
    return clamp01(v);
}

// The bone ramp's colour at a light of 0 to 1, without the palette's steps.
std::array<double, 3> bone_colour(double v) {
    double e = 1 + v * 29;
    int k = 0;
    while (k + 2 < static_cast<int>(kBoneRamp.size()) && kBoneRamp[k + 1][0] < e) ++k;
    const auto& a = kBoneRamp[k];
    const auto& b = kBoneRamp[k + 1];
    double t = clamp01((e - a[0]) / (b[0] - a[0]));
    std::array<double, 3> rgb{};
    for (int c = 0; c < 3; ++c) rgb[c] = mix(a[c + 1], b[c + 1], t);
    return rgb;
}

} // namespace

pakfile::Picture draw_skull() {
    pakfile::Picture picture;
    bone_palette(picture);
    SkullScene scene;
    Camera camera;
    camera.height = 2.3;
    camera.centre_y = -0.04;
    for (int y = 0; y < pakfile::kPictureHeight; ++y) {
        for (int x = 0; x < pakfile::kPictureWidth; ++x) {
            double sum = 0;
            int hits = 0;
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 0; sx < 2; ++sx) {
                    auto v =
                        skull_light(scene, camera.ray_at(x + 0.25 + 0.5 * sx, y + 0.25 + 0.5 * sy));
                    if (!v) continue;
                    sum += *v;
                    ++hits;
                }
            }
            if (hits == 0) continue; // background: entry 0, black
            // Partly covered pixels at the outline fade toward the background; an ordered
            // dither hides the steps between the 30 shades.
            double v = sum / 4;
            double threshold = (kBayer[y % 4][x % 4] + 0.5) / 16;
            long shade = 1 + static_cast<long>(v * 29 + threshold);
            picture.at(x, y) = static_cast<std::uint8_t>(shade > 30 ? 30 : shade);
        }
    }
    return picture;
}

RgbaImage draw_skull_icon(int size) {
    RgbaImage icon;
    icon.width = icon.height = size;
    icon.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
    SkullScene scene;
    // Square pixels, the whole skull with a small margin; small icons take more samples so
    // that every size costs about the same.
    const double extent = 2.2, centre_y = 0.02;
    const int n = size >= 128 ? 2 : 256 / size;
    const double unit = extent / (size * n);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::array<double, 3> sum{};
            int hits = 0;
            for (int sy = 0; sy < n; ++sy) {
                for (int sx = 0; sx < n; ++sx) {
                    Vec2 r{((x * n + sx) + 0.5) * unit - extent / 2,
                           centre_y + extent / 2 - ((y * n + sy) + 0.5) * unit};
                    auto v = skull_light(scene, r);
                    if (!v) continue;
                    std::array<double, 3> rgb = bone_colour(*v);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                    ++hits;
                }
            }
            if (hits == 0) continue;
            std::uint8_t* out = &icon.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(static_cast<long>(sum[c] / hits + 0.5));
            out[3] = static_cast<std::uint8_t>(hits * 255 / (n * n));
        }
    }
    return icon;
}

} // namespace assets

// Zupip: a small round creature with big eyes, feelers and stubby feet, lit from the upper left.
#include "tools/assets/pictures.h"
#include "tools/assets/render.h"

#include <array>

namespace assets {

namespace {

// The order matters: each value is an index into kRamps, and kMaterials is their number.
enum Material { Skin, EyeWhite, Iris, Pink, Glint, kMaterials };

struct Ramp {
    int first, count; // palette entries
    std::array<int, 3> dark, light;
};

// Together the ramps fill entries 1 to 30 and leave 0 to the background. Glint owns no entry: it
// borrows 22, the lightest of EyeWhite, and holds the same colour, so palette_of may write it
// twice.
constexpr std::array<Ramp, kMaterials> kRamps{{
    {1, 16, {6, 26, 20}, {196, 250, 120}},
    {17, 6, {70, 74, 96}, {255, 255, 250}},
    {23, 4, {8, 10, 40}, {70, 110, 220}},
    {27, 4, {70, 16, 40}, {255, 150, 180}},
    {22, 1, {255, 255, 250}, {255, 255, 250}},
}};

// Two views of the same parts: distance says where a ray stops, material which part it stopped at.
// Both fold x into q, so paired parts are placed once, on the side of positive x, and appear on
// both.
struct ZupipScene {
    static double body(Vec3 p, Vec3 q) {
        double d = sd_ellipsoid(p - Vec3{0, -0.2, 0}, {0.6, 0.55, 0.52});
        d = smin(d, sd_sphere(p - Vec3{0, 0.18, 0}, 0.46), 0.2);
        // stubby arms and feet
        d = smin(d, sd_capsule(q, {0.5, -0.2, 0.1}, {0.7, -0.42, 0.18}, 0.07), 0.08);
        d = smin(d, sd_ellipsoid(q - Vec3{0.28, -0.74, 0.16}, {0.17, 0.08, 0.22}), 0.06);
        // feelers
        d = smin(d, sd_capsule(q, {0.14, 0.5, 0.0}, {0.3, 0.9, 0.06}, 0.028), 0.06);
        // the smiling mouth, carved in
        Vec3 m = p - Vec3{0, -0.12, 0.5};
        // An ellipsoid with a second one, set 0.07 higher, cut out of it: what remains is a
        // crescent with its ends up.
        double smile = smax(sd_ellipsoid(m, {0.17, 0.1, 0.2}),
                            -sd_ellipsoid(m - Vec3{0, 0.07, 0}, {0.2, 0.08, 0.3}), 0.02);
        return smax(d, -smile, 0.02);
    }
    static double eyes(Vec3 q) { return sd_sphere(q - Vec3{0.19, 0.2, 0.36}, 0.16); }
    static double irises(Vec3 q) { return sd_sphere(q - Vec3{0.18, 0.19, 0.47}, 0.075); }
    static double tips(Vec3 q) { return sd_sphere(q - Vec3{0.31, 0.93, 0.06}, 0.075); }

    double distance(Vec3 p) const {
        Vec3 q{absd(p.x), p.y, p.z};
        // Plain minimums, not blends, keep a sharp edge where eyes, irises and tips meet the body.
        return mind(mind(body(p, q), eyes(q)), mind(irises(q), tips(q)));
    }

    Material material(Vec3 p) const {
        Vec3 q{absd(p.x), p.y, p.z};
        double b = body(p, q), e = eyes(q), i = irises(q), t = tips(q);
        // The smallest distance names the part that was hit; on a tie the iris wins over the eye,
        // and the eye over the tip. The glint is tested on p, not q: the irises sit at x = 0.18
        // and -0.18, and both glints lie 0.025 to the left of them.
        if (i <= b && i <= e && i <= t) {
            // a glint of the light in each eye, at the same side of both
            for (double cx : {0.155, -0.205})
                if (length(Vec2{p.x - cx, p.y - 0.225}) < 0.024) return Glint;
            return Iris;
        }
        if (e <= b && e <= t) return EyeWhite;
        if (t <= b) return Pink;
        // inside the mouth, and the blush on the cheeks
        if (length(p - Vec3{0, -0.14, 0.45}) < 0.16 && p.z < 0.5) return Pink;
        // Tested on q, so one sphere colours both cheeks.
        if (length(q - Vec3{0.36, -0.05, 0.4}) < 0.075) return Pink;
        return Skin;
    }
};

void palette_of(pakfile::Picture& picture) {
    for (const Ramp& r : kRamps) {
        // Runs from dark at k = 0 to light at the last entry: Skin's red at k = 5 is 6 + 190 * 5 /
        // 15 = 69. A ramp of one entry would divide by zero and takes its light colour instead.
        for (int k = 0; k < r.count; ++k) {
            for (int c = 0; c < 3; ++c)
                picture.palette[(r.first + k) * 3 + c] = static_cast<std::uint8_t>(
                    r.count == 1 ? r.light[c]
                                 : r.dark[c] + (r.light[c] - r.dark[c]) * k / (r.count - 1));
        }
    }
}

} // namespace

pakfile::Picture draw_zupip() {
    pakfile::Picture picture;
    palette_of(picture);
    ZupipScene scene;
    Camera camera;
    camera.height = 2.3;
    camera.centre_y = 0.05;
    const Vec3 light = normalize({-0.5, 0.7, 0.6});
    const Vec3 view{0, 0, 1};
    // Fixed for the whole picture, as the light is a direction and the orthographic rays are all
    // parallel.
    const Vec3 half = normalize(light + view);
    for (int y = 0; y < pakfile::kPictureHeight; ++y) {
        for (int x = 0; x < pakfile::kPictureWidth; ++x) {
            Vec2 r = camera.ray_at(x + 0.5, y + 0.5);
            Vec3 p;
            // Rays start at z = 2 and give up after 4 units, at z = -2; a miss leaves the pixel
            // untouched.
            if (!march(scene, {r.x, r.y, 2}, {0, 0, -1}, 4, p)) continue;
            Vec3 n = surface_normal(scene, p);
            double diffuse = maxd(dot(n, light), 0) * shadow(scene, p, light, 10);
            double ao = occlusion(scene, p, n, 0.1);
            double specular = power_int(maxd(dot(n, half), 0), 40) * 0.5;
            double v = clamp01((0.18 + 0.72 * diffuse) * (0.35 + 0.65 * ao) + specular);
            const Ramp& ramp = kRamps[scene.material(p)];
            // Lies between 1/32 and 31/32 and decides which pixels round up. Skin at v = 0.5 gives
            // 7.5, so half the cells of the 4 x 4 pattern take step 8 and the others step 7.
            double threshold = (kBayer[y % 4][x % 4] + 0.5) / 16;
            long k = static_cast<long>(v * (ramp.count - 1) + threshold);
            if (k > ramp.count - 1) k = ramp.count - 1;
            picture.at(x, y) = static_cast<std::uint8_t>(ramp.first + k);
        }
    }
    return picture;
}

} // namespace assets

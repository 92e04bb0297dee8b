// What the page's WebGL drawing (site/picture_gl.js) takes from the picture code the window
// draws with: where the picture goes and the tables of the scaling and the CRT look, so that
// both show the same pixels from one definition. The page calls these straight from its
// script, also while globz_run waits for the browser (they never wait themselves), and reads
// each answer from the module's memory before it calls again.
#include "host/picture/crt_look.h"
#include "host/picture/scaling.h"
#include "host/picture/shader_textures.h"

#include <emscripten.h>

#include <cstdint>

namespace {

using host::picture::Scaling;
using host::picture::Texture;

// The page names a scaling by its place in PictureGl.SCALINGS.
static_assert(static_cast<int>(Scaling::Integer) == 0 && static_cast<int>(Scaling::Sharp) == 1 &&
              static_cast<int>(Scaling::Fit) == 2);

Scaling scaling_at(int place) {
    return place >= 0 && place <= 2 ? static_cast<Scaling>(place) : host::picture::kDefaultScaling;
}

// A texture as the script reads it: four 32-bit words.
struct TextureView {
    const std::uint8_t* texels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bytes;
};
static_assert(sizeof(TextureView) == 16, "four 32-bit words in the module's memory");

TextureView view(const Texture& t) {
    return {t.texels.data(), t.width, t.height, t.bytes};
}

// The answers stay here until the next call asks again.
struct Answers {
    std::int32_t rect[4] = {};
    Texture columns, rows;
    host::picture::CrtTextures crt;
    TextureView views[2] = {};
};

Answers& answers() {
    static Answers a;
    return a;
}

} // namespace

// The picture's rectangle in an output of that size: x, y, width, height.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int32_t*
globz_picture_rect(int scaling, int output_width, int output_height) {
    auto& r = answers().rect;
    host::picture::Rect rect =
        host::picture::picture_rect(scaling_at(scaling), output_width, output_height);
    r[0] = rect.x;
    r[1] = rect.y;
    r[2] = rect.w;
    r[3] = rect.h;
    return r;
}

// The scaling's columns and rows, for a source_width x source_height picture drawn in a
// rectangle of width x height (shader_textures.h says how they are laid out).
extern "C" EMSCRIPTEN_KEEPALIVE const void*
globz_axis_textures(int scaling, int source_width, int source_height, int width, int height) {
    Answers& a = answers();
    a.columns = host::picture::axis_texture(scaling_at(scaling), source_width, width);
    a.rows = host::picture::axis_texture(scaling_at(scaling), source_height, height);
    a.views[0] = view(a.columns);
    a.views[1] = view(a.rows);
    return a.views;
}

// The CRT look's levels and row classes for a rectangle of width x height showing a picture
// `source_rows` tall.
extern "C" EMSCRIPTEN_KEEPALIVE const void* globz_crt_textures(int width, int height,
                                                               int source_rows) {
    Answers& a = answers();
    a.crt =
        host::picture::crt_textures(width, height, host::picture::CrtLook::scanlines(source_rows));
    a.views[0] = view(a.crt.levels);
    a.views[1] = view(a.crt.classes);
    return a.views;
}

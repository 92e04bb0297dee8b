// What the page's WebGL drawing (site/picture_gl.js) takes from the picture code the window
// draws with: where the picture goes and the CRT look's tables, so that both show the same
// pixels from one definition. The page calls these straight from its script, also while
// globz_run waits for the browser (they never wait themselves), and reads the answers from the
// module's memory before it calls again.
#include "host/picture/crt_look.h"
#include "host/picture/crt_textures.h"
#include "host/picture/scaling.h"

#include <emscripten.h>

#include <cstdint>

namespace {

using host::picture::Scaling;

// The page names a scaling by its place in PictureGl.SCALINGS.
static_assert(static_cast<int>(Scaling::Integer) == 0 && static_cast<int>(Scaling::Sharp) == 1 &&
              static_cast<int>(Scaling::Fit) == 2);

// A texture of one byte a texel, as the script reads it: three 32-bit words.
struct Texture {
    const std::uint8_t* pixels;
    std::int32_t width;
    std::int32_t height;
};
static_assert(sizeof(Texture) == 12, "three 32-bit words in the module's memory");

struct Answers {
    std::int32_t rect[4] = {};
    host::picture::CrtTextures crt;
    Texture textures[2] = {};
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
    Scaling s = scaling >= 0 && scaling <= 2 ? static_cast<Scaling>(scaling)
                                             : host::picture::kDefaultScaling;
    host::picture::Rect rect = host::picture::picture_rect(s, output_width, output_height);
    r[0] = rect.x;
    r[1] = rect.y;
    r[2] = rect.w;
    r[3] = rect.h;
    return r;
}

// The CRT look's textures for a picture rectangle of width x height output pixels showing a
// picture `source_rows` tall: the levels, then each row's class (CrtTextures says how they
// are laid out).
extern "C" EMSCRIPTEN_KEEPALIVE const void* globz_crt_textures(int width, int height,
                                                               int source_rows) {
    Answers& a = answers();
    a.crt =
        host::picture::crt_textures(width, height, host::picture::CrtLook::scanlines(source_rows));
    a.textures[0] = {a.crt.levels.data(), host::picture::CrtTextures::kLevelsWidth,
                     host::picture::CrtTextures::kLevelsHeight};
    a.textures[1] = {a.crt.classes.data(), host::picture::CrtTextures::kClassesWidth,
                     a.crt.classes_height};
    return a.textures;
}

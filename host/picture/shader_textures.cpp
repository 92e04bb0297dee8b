#include "host/picture/shader_textures.h"

#include "host/picture/axis_map.h"
#include "host/picture/crt_look.h"

#include <algorithm>
#include <cstddef>

namespace host::picture {

namespace {

// Room for `entries` of `bytes` each, kTextureRow a row.
Texture laid_out(int entries, int bytes) {
    Texture t;
    t.width = kTextureRow;
    t.height = (std::max(entries, 0) + kTextureRow - 1) / kTextureRow;
    t.bytes = bytes;
    t.texels.assign(static_cast<std::size_t>(t.width) * t.height * bytes, 0);
    return t;
}

} // namespace

Texture axis_texture(Scaling scaling, int source, int output) {
    std::vector<AxisSample> map = axis_for(scaling, source, output);
    Texture t = laid_out(static_cast<int>(map.size()), 4);
    std::uint8_t* texel = t.texels.data();
    for (const AxisSample& s : map) {
        texel[0] = static_cast<std::uint8_t>(s.first & 0xFF);
        texel[1] = static_cast<std::uint8_t>(s.first >> 8);
        texel[2] = static_cast<std::uint8_t>(s.second - s.first);
        texel[3] = static_cast<std::uint8_t>(s.weight);
        texel += 4;
    }
    return t;
}

CrtTextures crt_textures(int width, int height, int lines) {
    CrtLook look;
    look.prepare(width, height, lines);
    CrtTextures t;
    t.levels.width = 256;
    t.levels.height = 2 * CrtLook::kRowClasses;
    t.levels.texels.resize(static_cast<std::size_t>(t.levels.width) * t.levels.height);
    for (int c = 0; c < CrtLook::kRowClasses; ++c)
        for (int bright = 0; bright < 2; ++bright)
            for (int level = 0; level < 256; ++level)
                t.levels.texels[static_cast<std::size_t>(256 * (2 * c + bright) + level)] =
                    look.output_level(c, bright != 0, level);
    t.classes = laid_out(height, 1);
    for (int y = 0; y < height; ++y)
        t.classes.texels[static_cast<std::size_t>(y)] =
            static_cast<std::uint8_t>(look.row_class(y));
    return t;
}

} // namespace host::picture

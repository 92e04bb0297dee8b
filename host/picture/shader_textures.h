#pragma once
#include "host/picture/scaling.h"

#include <cstdint>
#include <vector>

namespace host::picture {

// The drawing's tables as a shader reads them from textures (the page draws through WebGL),
// made by the same code the CPU draws with, so that a graphics card gives the same pixels.
// A texture's sides are limited, so a long table is laid out kTextureRow entries a texture row.
inline constexpr int kTextureRow = 256;

struct Texture {
    std::vector<std::uint8_t> texels;
    int width = 0;
    int height = 0;
    int bytes = 1; // a texel: 1 (luminance) or 4 (RGBA)
};

// One axis of the scaling (axis_map.h), an RGBA texel an output pixel, kTextureRow a row:
// the first source pixel's low and high byte, the second's distance from it (0 or 1), and
// the second's weight of 256 (never 256 itself).
Texture axis_texture(Scaling scaling, int source, int output);

// The CRT look (crt_look.h) for a picture of width x height output pixels showing `lines`
// scanlines, one byte a texel:
//  - levels: 256 wide, a column an input level; row 2c + 1 through a bright stripe of the
//    grille in a row of class c, row 2c through a dim one;
//  - classes: each output row's class, kTextureRow a row.
struct CrtTextures {
    Texture levels;
    Texture classes;
};
CrtTextures crt_textures(int width, int height, int lines);

} // namespace host::picture

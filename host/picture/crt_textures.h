#pragma once
#include "host/picture/crt_look.h"

#include <cstdint>
#include <vector>

namespace host::picture {

// The CRT look's tables as a shader reads them, in two textures of one byte a texel (the
// page draws through WebGL): made by CrtLook, so that a graphics card draws what the CPU does.
struct CrtTextures {
    // Column: the input level; row 2c + 1: through a bright stripe in a row of class c, 2c:
    // through a dim one.
    static constexpr int kLevelsWidth = 256;
    static constexpr int kLevelsHeight = 2 * CrtLook::kRowClasses;
    // Each output row's class, kClassesWidth rows of the picture a texture row, so that no side
    // is as long as the picture is tall (a texture's sides are limited).
    static constexpr int kClassesWidth = 256;

    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> classes;
    int classes_height = 0;
};

// For a picture of width x height output pixels showing `lines` scanlines.
CrtTextures crt_textures(int width, int height, int lines);

} // namespace host::picture

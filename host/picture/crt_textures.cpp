#include "host/picture/crt_textures.h"

#include <algorithm>
#include <cstddef>

namespace host::picture {

CrtTextures crt_textures(int width, int height, int lines) {
    CrtLook look;
    look.prepare(width, height, lines);
    CrtTextures t;
    t.levels.resize(CrtTextures::kLevelsWidth * CrtTextures::kLevelsHeight);
    for (int c = 0; c < CrtLook::kRowClasses; ++c)
        for (int bright = 0; bright < 2; ++bright)
            for (int level = 0; level < CrtTextures::kLevelsWidth; ++level)
                t.levels[static_cast<std::size_t>(CrtTextures::kLevelsWidth * (2 * c + bright) +
                                                  level)] =
                    look.output_level(c, bright != 0, level);
    int rows = std::max(height, 0);
    t.classes_height = (rows + CrtTextures::kClassesWidth - 1) / CrtTextures::kClassesWidth;
    t.classes.assign(static_cast<std::size_t>(t.classes_height) * CrtTextures::kClassesWidth, 0);
    for (int y = 0; y < rows; ++y)
        t.classes[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(look.row_class(y));
    return t;
}

} // namespace host::picture

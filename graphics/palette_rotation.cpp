#include "graphics/palette_rotation.h"

#include "driver/state.h"
#include "graphics/screen.h"

void palette_rotation_step() {
    for (int i = 3; i < 768; ++i) target_palette[i] = palette[((i + 3) % 765) + 3];
}

#include "graphics/palette_rotation.h"

#include "driver/state.h"
#include "graphics/screen.h"

#include <cstring>

// Entries 3 to 255 move down two places, and 1 and 2 go to the end: two moves.
void palette_rotation_step() {
    std::memcpy(&target_palette[3], &palette[9], 759);
    std::memcpy(&target_palette[762], &palette[3], 6);
}

#pragma once

// One turn of the colour ring: target entry e gets palette entry e + 2 (254 gets 1, 255 gets 2);
// entry 0 is never written. Reads only `palette`, writes only `target_palette`.
void palette_rotation_step();

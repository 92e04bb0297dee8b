#include "scenes/scenes.h"

void block_mosaic_scene() {}

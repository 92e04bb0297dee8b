#include "scenes/scenes.h"

void falling_sand_scene() {}

#include "scenes/scenes.h"

void title_flame_scene() {}

#include "scenes/scenes.h"

void starburst_scene() {}

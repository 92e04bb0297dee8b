#include "scenes/scenes.h"

void rotating_slogan_scene() {}

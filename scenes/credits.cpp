#include "scenes/scenes.h"

void credits_scene() {}

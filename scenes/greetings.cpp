#include "scenes/scenes.h"

void greetings_scene() {}

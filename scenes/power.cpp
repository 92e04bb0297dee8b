#include "scenes/scenes.h"

void power_on_scene() {}
void power_off_scene() {}

#include "scenes/scenes.h"

void rotating_picture_scene() {}

#pragma once
// The ten scenes, in the order the program plays them.

void power_on_scene();
void title_flame_scene();
void credits_scene();
void block_mosaic_scene();
void rotating_slogan_scene();
void starburst_scene();
void rotating_picture_scene();
void greetings_scene();
void falling_sand_scene();
void power_off_scene();

#include "driver/program.h"

#include "driver/startup.h"
#include "driver/state.h"
#include "graphics/screen.h"
#include "graphics/text.h"
#include "packed/packed.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

// A freshly loaded program image has all of its data zero.
static void clear_program_data() {
    clear_driver_data();
    clear_startup_data();
    clear_graphics_data();
    clear_text_data();
    clear_sound_data();
    clear_packed_data();
}

void program_entry() {
    clear_program_data();
    demo_start();
    power_on_scene();
    sound_play(music_buffer, 59248, 8000);
    title_flame_scene();
    credits_scene();
    block_mosaic_scene();
    rotating_slogan_scene();
    starburst_scene();
    rotating_picture_scene();
    greetings_scene();
    falling_sand_scene();
    sound_stop();
    power_off_scene();
    demo_quit();
}

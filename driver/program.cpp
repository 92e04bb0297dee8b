#include "driver/program.h"

#include "driver/startup.h"
#include "driver/state.h"
#include "graphics/screen.h"
#include "graphics/text.h"
#include "machine/pc.h"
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

// Each scene's number goes to the POST diagnostic port as it begins, so that a diagnostic
// card (or the host) can tell where the program is. Nothing reads it back.
static void announce(std::uint8_t scene) {
    port_out(0x80, scene);
}

void program_entry() {
    clear_program_data();
    demo_start();
    announce(1);
    power_on_scene();
    sound_play(music_buffer, 59248, 8000);
    announce(2);
    title_flame_scene();
    announce(3);
    credits_scene();
    announce(4);
    block_mosaic_scene();
    announce(5);
    rotating_slogan_scene();
    announce(6);
    starburst_scene();
    announce(7);
    rotating_picture_scene();
    announce(8);
    greetings_scene();
    announce(9);
    falling_sand_scene();
    sound_stop();
    announce(10);
    power_off_scene();
    announce(0);
    demo_quit();
}

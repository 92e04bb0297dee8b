#include "driver/startup.h"

#include "driver/dos.h"
#include "driver/state.h"
#include "graphics/screen.h"
#include "machine/pc.h"
#include "packed/packed.h"
#include "sound/sound.h"

#include <algorithm>

static FarPtr saved_keyboard_vector;
static NativeRoutine saved_exit_proc;
// Set once the shut-down has begun, so that a late Escape neither starts it again nor cuts it
// short.
static volatile std::uint8_t quitting;

void demo_start() {
    write_line();
    write_line("== ENTERING Quimbo GLOBZ Demo ==");
    write_line();

    random_state = 0;

    write_text("\xFE Allocating memory  : ");
    page1 = heap_alloc(kPageBytes);
    page2 = heap_alloc(kPageBytes);
    skull_picture = heap_alloc(kAssetBytes);
    zupip_picture = heap_alloc(kAssetBytes);
    music_buffer = heap_alloc(kAssetBytes);
    write_line("done");

    write_text("\xFE Making cos/sin tab : ");
    make_trig_tables();
    write_line("done");

    write_text("\xFE Loading the Skull  : ");
    load_packed("skull.pak", skull_picture);
    write_line("done");

    write_text("\xFE Loading the Zupip  : ");
    load_packed("zupip.pak", zupip_picture);
    write_line("done");

    write_text("\xFE Loading the Muzik  : ");
    // Silence on this card is 80h: music that does not load must not play as full negative.
    std::span<std::uint8_t> music = block_write(music_buffer, kAssetBytes);
    std::fill(music.begin(), music.end(), std::uint8_t{0x80});
    for (std::uint16_t k = 0; k < 3; ++k) load_packed("flat1.pak", music_buffer + k * 14812);
    load_packed("flat2.pak", music_buffer + 44436);
    write_line("done");

    write_text("\xFE Initializing sound : ");
    sound_init();
    write_line(sound_ok ? "done" : "failed");

    write_text("\xFE Hooking keyboard   : ");
    // With interrupts off, no key can reach the handler before demo_quit is the exit procedure.
    cli();
    saved_keyboard_vector = get_interrupt_vector(9);
    set_interrupt_vector(9, code_address(keyboard_handler));
    saved_exit_proc = exit_proc();
    exit_proc() = demo_quit;
    sti();
    write_line("done");

    write_line();
    write_text("Press ENTER key when ready... ");
    while (enter_held == 1) cpu_pause();
    while (enter_held == 0) cpu_pause();

    set_graphics_mode();
}

void keyboard_handler() {
    std::uint8_t code = port_in(0x60);
    if (code == 0x01 && !quitting) halt(0); // the missing EOI is demo_quit's first step
    if (code == 0x1C) enter_held = 1;
    if (code == 0x9C) enter_held = 0;
    std::uint8_t control = port_in(0x61);
    port_out(0x61, control | 0x80);
    port_out(0x61, control);
    port_out(0x20, 0x20);
}

void demo_quit() {
    quitting = 1;
    port_out(0x20, 0x20);
    set_text_mode();
    write_line("== QUITTING Quimbo GLOBZ Demo ==");
    write_line();

    write_text("\xFE Restoring sound    : ");
    sound_done();
    write_line("done");

    write_text("\xFE Restoring memory   : ");
    heap_free(music_buffer, kAssetBytes);
    heap_free(skull_picture, kAssetBytes);
    heap_free(zupip_picture, kAssetBytes);
    heap_free(page2, kPageBytes);
    heap_free(page1, kPageBytes);
    write_line("done");

    write_text("\xFE Unhooking keyboard : ");
    set_interrupt_vector(9, saved_keyboard_vector);
    exit_proc() = saved_exit_proc;
    write_line("done");

    write_line();
    write_text("Press ENTER key when ready... ");
    while (port_in(0x60) == 0x1C) {}
    while (port_in(0x60) != 0x1C) {}
}

void clear_startup_data() {
    saved_keyboard_vector = FarPtr{};
    saved_exit_proc = nullptr;
    quitting = 0;
}

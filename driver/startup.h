#pragma once

void demo_start();
void demo_quit();
void keyboard_handler();

void clear_startup_data();

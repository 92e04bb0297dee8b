#pragma once

// Both take exactly 256 frames: one step per component, one retrace and one upload per frame.
void fade_in();
void fade_out();

#include "graphics/fade.h"

#include "driver/state.h"
#include "graphics/screen.h"

void fade_in() {
    for (int step = 0; step < 256; ++step) {
        for (int k = 0; k < 768; ++k)
            if (palette[k] < target_palette[k]) ++palette[k];
        wait_retrace();
        upload_palette();
    }
}

void fade_out() {
    for (int step = 0; step < 256; ++step) {
        for (int k = 0; k < 768; ++k)
            if (palette[k] > 0) --palette[k];
        wait_retrace();
        upload_palette();
    }
}

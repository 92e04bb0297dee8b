#pragma once
#include "host/picture/look.h"
#include "host/session/moment.h"

#include <filesystem>
#include <vector>

namespace host {

// How the window shows a run, as the command line gives it.
struct WindowOptions {
    int scale = 0; // 0: from the desktop's size
    bool fullscreen = false;
    picture::Look look; // the scaling and CRT look (keys change them)
    std::filesystem::path screenshots = "screenshots";
    bool screenshot_native = false;    // F12 saves the 320 x 200 picture rather than the window's
    std::vector<Moment> screenshot_at; // a testing aid
    bool inspector = false;            // the panel of the machine's workings open from the start
    bool audio_stats = false;
};

} // namespace host

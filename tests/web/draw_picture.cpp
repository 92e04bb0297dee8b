// The native drawing of one picture, for the browser test to hold the page's against:
//   draw_picture WIDTH HEIGHT SCALING CRT OUT_WIDTH OUT_HEIGHT < RGB > RGB
// reads the picture's WIDTH x HEIGHT RGB bytes and writes the output's, drawn as the window
// draws them (SCALING integer, sharp or fit; CRT 1 for the look).
#include "host/picture/picture_drawer.h"
#include "machine/image.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: draw_picture WIDTH HEIGHT SCALING CRT OUT_WIDTH OUT_HEIGHT\n");
        return 2;
    }
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    auto scaling = host::picture::parse_scaling(argv[3]);
    int out_width = std::atoi(argv[5]), out_height = std::atoi(argv[6]);
    if (width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0 || !scaling) {
        std::fprintf(stderr, "draw_picture: bad sizes or scaling\n");
        return 2;
    }
    machine::Image picture;
    picture.resize(width, height);
    if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), stdin) != picture.rgb.size()) {
        std::fprintf(stderr, "draw_picture: short picture\n");
        return 1;
    }
    host::picture::Look look{*scaling, std::atoi(argv[4]) != 0};
    std::vector<std::uint32_t> out(static_cast<std::size_t>(out_width) * out_height);
    host::picture::PictureDrawer drawer;
    drawer.draw(picture, look, out.data(), static_cast<std::size_t>(out_width), out_width,
                out_height);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(out.size() * 3);
    for (std::uint32_t p : out) {
        rgb.push_back(static_cast<std::uint8_t>(p >> 16));
        rgb.push_back(static_cast<std::uint8_t>(p >> 8));
        rgb.push_back(static_cast<std::uint8_t>(p));
    }
    return std::fwrite(rgb.data(), 1, rgb.size(), stdout) == rgb.size() ? 0 : 1;
}

#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace machine {

// An RGB picture, 8 bits per component, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    void resize(int w, int h) {
        width = w;
        height = h;
        rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
    }
};

// A picture as colour numbers and the colours they stand for (RGB, 8 bits per component).
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> index;
    std::array<std::uint8_t, 768> colours{};

    void resize(int w, int h) {
        width = w;
        height = h;
        index.resize(static_cast<std::size_t>(w) * h);
    }
};

} // namespace machine

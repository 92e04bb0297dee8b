#pragma once
#include "machine/image.h"

#include <cstdint>

namespace test_support {

// A picture of pseudo-random colour numbers and colours, the same for the same seed.
inline machine::IndexedImage indexed_noise(int w, int h, std::uint32_t seed) {
    machine::IndexedImage image;
    image.resize(w, h);
    std::uint32_t x = seed;
    auto next = [&] { return static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24); };
    for (auto& i : image.index) i = next();
    for (auto& c : image.colours) c = next();
    return image;
}

// The colours the numbers stand for.
inline machine::Image to_rgb(const machine::IndexedImage& indexed) {
    machine::Image image;
    image.resize(indexed.width, indexed.height);
    for (std::size_t i = 0; i < indexed.index.size(); ++i)
        for (int k = 0; k < 3; ++k)
            image.rgb[3 * i + k] = indexed.colours[3 * indexed.index[i] + k];
    return image;
}

} // namespace test_support

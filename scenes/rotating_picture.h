#pragma once
// The zoom course of the rotating picture: it shrinks (on screen: grows) by about a hundredth
// per frame until it reaches 0, then turns and grows for good.
#include <cstdint>

constexpr std::int16_t kPictureStartZoom = 25000;
// The picture inside skull_picture: 31 palette entries, one unread byte, 200 rows of 158 pixels.
constexpr std::uint16_t kPicturePaletteBytes = 93;
constexpr std::uint16_t kPicturePixels = 94;
constexpr std::uint16_t kPictureWidth = 158;

void advance_zoom(std::int16_t& zoom, bool& growing);

#pragma once
// The picture layout the rotating picture scene reads: 31 palette entries, one unused byte and
// 158 x 200 palette indices, rows from the top.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pakfile {

constexpr int kPictureWidth = 158;
constexpr int kPictureHeight = 200;
constexpr int kPictureColours = 31;
constexpr std::size_t kPixelsOffset = 94;
constexpr std::size_t kPictureBytes = kPixelsOffset + kPictureWidth * kPictureHeight; // 31694

struct Picture {
    std::array<std::uint8_t, kPictureColours * 3> palette{}; // red, green, blue, 0 to 255
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPictureWidth * kPictureHeight);

    std::uint8_t& at(int x, int y) { return pixels[y * kPictureWidth + x]; }
    std::uint8_t at(int x, int y) const { return pixels[y * kPictureWidth + x]; }
};

std::vector<std::uint8_t> picture_bytes(const Picture& picture);
// Throws Error when the data is shorter than the layout.
Picture picture_from(std::span<const std::uint8_t> data);

} // namespace pakfile

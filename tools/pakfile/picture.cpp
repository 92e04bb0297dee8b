/*
 * Converts between a Picture and its flat byte layout in both directions.
 */
#include "tools/pakfile/picture.h"

#include "tools/pakfile/pakfile.h"

#include <algorithm>
#include <string>

namespace pakfile {

std::vector<std::uint8_t> picture_bytes(const Picture& picture) {
    // The palette fills bytes 0 to 92 and the pixels start at 94, so the zero set here is what
    // byte 93 keeps.
    std::vector<std::uint8_t> bytes(kPictureBytes, 0);
    std::copy(picture.palette.begin(), picture.palette.end(), bytes.begin());
    std::copy(picture.pixels.begin(), picture.pixels.end(), bytes.begin() + kPixelsOffset);
    return bytes;
}

Picture picture_from(std::span<const std::uint8_t> data) {
    // Longer data is accepted and its tail ignored, so extra bytes decoded from fill bits do no
    // harm.
    if (data.size() < kPictureBytes)
        throw Error("not a picture: " + std::to_string(data.size()) +
                    " bytes decoded, the layout needs " + std::to_string(kPictureBytes));
    Picture picture;
    std::copy_n(data.begin(), picture.palette.size(), picture.palette.begin());
    std::copy_n(data.begin() + kPixelsOffset, picture.pixels.size(), picture.pixels.begin());
    return picture;
}

} // namespace pakfile

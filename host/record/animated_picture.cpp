/*
 * Checks an output's name and size, and turns rendered frames into scaled RGB. For each frame the
 * recorder renders, maps output pixels to source pixels, fills the output's buffer and sends it;
 * the column map is kept between frames.
 */
#include "host/record/animated_picture.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace host {

bool animated_picture(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".gif" || ext == ".webp" || ext == ".apng";
}

std::string animated_picture_size_problem(int width, int height) {
    // 640x480 passes, as 480 * 4 = 640 * 3; 320x200 fails with 800 against 960.
    if (width % 320 == 0 && height * 4 == width * 3) return "";
    return "an animated picture is 320x240 (native) or a whole multiple such as 640x480";
}

void AnimatedPictureRecorder::frame_started(const machine::Machine& m, std::uint64_t frame) {
    m.vga().render(m.memory(), frame, picture_);
    // Zero at first, so the first frame builds the map; 320 columns shown at 640 send x = 5 to
    // column 2.
    if (picture_.width != source_width_) {
        source_width_ = picture_.width;
        columns_.resize(static_cast<std::size_t>(width_));
        for (int x = 0; x < width_; ++x)
            columns_[static_cast<std::size_t>(x)] =
                static_cast<int>(static_cast<long>(x) * picture_.width / width_);
    }
    // Fetched anew each frame, since FfmpegEncoder moves to another buffer after a send.
    std::span<std::uint8_t> out = output_.frame_buffer();
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * 3;
    int last_source_row = -1;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * row_bytes;
        int sy = static_cast<int>(static_cast<long>(y) * picture_.height / height_);
        // Starting from -1, row 0 never copies from before the buffer.
        if (sy == last_source_row) { // a repeated row: copy the one above
            std::memcpy(row, row - row_bytes, row_bytes);
            continue;
        }
        last_source_row = sy;
        const std::uint8_t* source =
            picture_.rgb.data() + static_cast<std::size_t>(sy) * picture_.width * 3;
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t* p = source + static_cast<std::size_t>(columns_[x]) * 3;
            std::copy(p, p + 3, row + static_cast<std::size_t>(x) * 3);
        }
    }
    output_.send_frame();
    ++frames_;
}

} // namespace host

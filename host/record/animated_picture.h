#pragma once
#include "host/record/ffmpeg_encoder.h"
#include "machine/image.h"
#include "machine/machine.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Whether --record writes an animated picture (.gif, .webp, .apng) rather than a video.
bool animated_picture(const std::filesystem::path& file);

// Why this size does not suit an animated picture ("" when it does): the 4:3 picture at 320 x
// 240 or a whole multiple of it, so that every pixel keeps one of the frame's own colours.
std::string animated_picture_size_problem(int width, int height);

// Every frame the monitor shows as RGB at the picture's size, each of its pixels repeated
// nearest-neighbour: no colour but the frame's own, so that the palette made from the frames
// holds the demo's colours exactly.
class AnimatedPictureRecorder : public machine::DisplayObserver {
  public:
    AnimatedPictureRecorder(int width, int height, VideoOutput& output)
        : width_(width), height_(height), output_(output) {}
    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    std::uint64_t frames() const { return frames_; }

  private:
    int width_, height_;
    VideoOutput& output_;
    machine::Image picture_;
    std::vector<int> columns_; // the source column of each output column
    int source_width_ = 0;
    std::uint64_t frames_ = 0;
};

} // namespace host

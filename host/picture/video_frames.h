#pragma once
#include "host/picture/picture_drawer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace host::picture {

// Runs a job's parts on a few threads of its own and the caller's.
class Workers {
  public:
    explicit Workers(int threads); // besides the caller's; 0 runs everything on the caller's
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    // part(i, worker) for every i in [0, parts), worker from 0 to threads(); returns when all
    // are done.
    void run(int parts, const std::function<void(int part, int worker)>& part);
    int threads() const { return static_cast<int>(threads_.size()); }

  private:
    void work(int worker);
    void take_parts(int worker);

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)>* job_ = nullptr;
    int parts_ = 0, next_ = 0, unfinished_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The picture as frames of 4:2:0 video at the video's size, drawn as the window draws it (the
// same scaling and look), black around it. Each band of rows is drawn and converted while it
// is in the cache, the bands shared among a few threads.
class VideoFrameDrawer {
  public:
    VideoFrameDrawer(int width, int height, const Look& look, int threads); // even sizes
    std::size_t frame_bytes() const { return static_cast<std::size_t>(width_) * height_ * 3 / 2; }
    void draw(const machine::Image& picture, std::span<std::uint8_t> frame);

  private:
    static constexpr int kBandRows = 16;
    int width_, height_;
    Look look_;
    Rect rect_;
    PictureDrawer drawer_;
    Workers workers_;
    std::vector<std::vector<std::uint32_t>> bands_;   // one per thread, kBandRows rows
    std::vector<std::vector<std::uint32_t>> scratch_; // one row per thread
};

} // namespace host::picture

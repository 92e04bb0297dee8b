#include "host/picture/video_frames.h"

#include "host/picture/yuv420.h"

#include <algorithm>
#include <stdexcept>

namespace host::picture {

Workers::Workers(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { work(i + 1); });
}

Workers::~Workers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::take_parts(int worker) {
    std::unique_lock lock(mutex_);
    while (next_ < parts_) {
        int part = next_++;
        lock.unlock();
        (*job_)(part, worker);
        lock.lock();
        if (--unfinished_ == 0) done_.notify_all();
    }
}

void Workers::work(int worker) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        take_parts(worker);
    }
}

void Workers::run(int parts, const std::function<void(int, int)>& part) {
    if (parts <= 0) return;
    {
        std::lock_guard lock(mutex_);
        job_ = &part;
        parts_ = parts;
        next_ = 0;
        unfinished_ = parts;
        ++generation_;
    }
    wake_.notify_all();
    take_parts(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return unfinished_ == 0; });
    job_ = nullptr;
}

VideoFrameDrawer::VideoFrameDrawer(int width, int height, const Look& look, int threads)
    : width_(width), height_(height), look_(look), rect_(picture_rect(look.scaling, width, height)),
      workers_(threads) {
    if (width < 2 || height < 2 || width % 2 || height % 2)
        throw std::invalid_argument("a 4:2:0 frame needs an even width and height");
    for (int i = 0; i <= workers_.threads(); ++i) {
        bands_.emplace_back(static_cast<std::size_t>(width) * kBandRows);
        scratch_.emplace_back(static_cast<std::size_t>(width));
    }
}

void VideoFrameDrawer::draw(const machine::Image& picture, std::span<std::uint8_t> frame) {
    if (frame.size() < frame_bytes()) throw std::invalid_argument("frame buffer too small");
    drawer_.take(picture, look_, rect_.w, rect_.h);
    constexpr int kSourceRows = 25;
    workers_.run((picture.height + kSourceRows - 1) / kSourceRows, [&](int part, int) {
        drawer_.scale_source_rows(part * kSourceRows, (part + 1) * kSourceRows);
    });
    const int bands = (height_ + kBandRows - 1) / kBandRows;
    const auto pitch = static_cast<std::size_t>(width_);
    workers_.run(bands, [&](int band, int worker) {
        std::uint32_t* rows = bands_[static_cast<std::size_t>(worker)].data();
        const int first = band * kBandRows, last = std::min(first + kBandRows, height_);
        std::fill_n(rows, pitch * static_cast<std::size_t>(last - first), 0xFF000000u);
        // The picture's rows in this band.
        int top = std::max(first, rect_.y), bottom = std::min(last, rect_.y + rect_.h);
        if (top < bottom)
            drawer_.draw_rows(top - rect_.y, bottom - rect_.y,
                              rows + static_cast<std::size_t>(top - first) * pitch + rect_.x, pitch,
                              scratch_[static_cast<std::size_t>(worker)]);
        xrgb_rows_to_yuv420(rows, pitch, width_, height_, first, last, frame);
    });
}

} // namespace host::picture

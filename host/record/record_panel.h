#pragma once
// --record-inspector: the inspector's panel to the right of the recorded picture, in one
// frame twice as wide (or so) as the picture alone.
#include "host/inspector/inspector_view.h"
#include "host/record/ffmpeg_encoder.h"
#include "machine/machine.h"

#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Stands between the picture's recorder and the encoder: the recorder fills a picture-sized
// frame, this one puts it beside the panel of the same frame. Add it as a display observer
// before the recorder, so that it has seen the frame when the picture comes.
class PanelBeside : public VideoOutput, public machine::DisplayObserver {
  public:
    // The panel's width beside a picture of this height (even, a whole step of the panel).
    static int panel_width(int height);

    PanelBeside(int picture_width, int height, VideoOutput& out);

    void frame_started(const machine::Machine& m, std::uint64_t frame) override;
    std::span<std::uint8_t> frame_buffer() override { return picture_; }
    void send_frame() override;

  private:
    int picture_width_, panel_width_, height_;
    VideoOutput& out_;
    std::vector<std::uint8_t> picture_;     // the recorder's 4:2:0 frame
    std::vector<std::uint8_t> panel_yuv_;   // the panel's
    std::vector<std::uint32_t> panel_xrgb_; // panel_width_ x height_, the panel centred
    inspector::Inspector inspector_;
    inspector::InspectorView view_;
    machine::Image panel_;
};

} // namespace host

#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Raw 4:2:0 frames as a NUT stream, the container ffmpeg reads and writes for itself: each
// frame carries its own time, counted in frames of the monitor's rate, so a frame that
// repeats the one before need not be sent at all; the one before lasts until the next.
// Every frame is a key frame after its own syncpoint, as a reader of the format expects of a
// frame this large.
class NutVideoStream {
  public:
    // Frames per second as a fraction.
    NutVideoStream(int width, int height, std::int64_t rate_numerator,
                   std::int64_t rate_denominator);

    // What the stream starts with: its name, the main header, the stream's header and its
    // frame rate.
    const std::vector<std::uint8_t>& header() const { return header_; }
    // What goes before the `size` bytes of the frame shown at frame `number` (from 0); valid
    // until the next call.
    std::span<const std::uint8_t> frame_header(std::uint64_t number, std::size_t size);

  private:
    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> frame_header_;
};

// The CRC of NUT's packets: polynomial 0x04C11DB7, most significant bit first, from 0.
std::uint32_t nut_checksum(std::span<const std::uint8_t> bytes);

} // namespace host

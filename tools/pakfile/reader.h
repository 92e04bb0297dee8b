#pragma once
// Reads packed files the way the demo's loader does, without its limits: the whole stream is
// decoded, fill bits included, however long the output.
#include "tools/pakfile/pakfile.h"

#include <span>
#include <vector>

namespace pakfile {

struct Unpacked {
    std::uint16_t mode_field = 0; // delta decoding whenever it is not 0
    Weights weights{};
    std::size_t stream_bytes = 0;
    std::size_t dropped_bits = 0; // the bits of a code left incomplete at the end
    std::vector<std::uint8_t> data;

    Mode mode() const { return mode_field != 0 ? Mode::Delta : Mode::Plain; }
};

// Throws Error, saying why, for a file that the loader refuses or cannot read to its end.
Unpacked unpack(std::span<const std::uint8_t> file);

} // namespace pakfile

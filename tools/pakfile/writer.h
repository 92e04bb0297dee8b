#pragma once
// Makes packed files: plain or delta-coded bytes, weights that count the symbols, and a fill
// that decodes to nothing wherever the codes allow it.
#include "tools/pakfile/pakfile.h"

#include <span>
#include <vector>

namespace pakfile {

// The symbols that stand for the data: the bytes themselves, or each previous byte minus the
// current one (the first byte's predecessor is 0).
std::vector<std::uint8_t> symbols_of(std::span<const std::uint8_t> data, Mode mode);

// A whole packed file. Throws Error when the symbols hold fewer than two different values.
std::vector<std::uint8_t> pack(std::span<const std::uint8_t> data, Mode mode);

struct Packed {
    Mode mode = Mode::Plain;
    std::vector<std::uint8_t> file;
};
// Packs both ways and keeps the smaller file (plain when they are the same size).
Packed pack_smallest(std::span<const std::uint8_t> data);

} // namespace pakfile

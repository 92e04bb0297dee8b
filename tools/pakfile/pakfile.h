#pragma once
// The packed file format as the asset tools see it: a header, 257 weights, a Huffman bit stream.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace pakfile {

enum class Mode : std::uint16_t { Plain = 0, Delta = 1 };

// The weight of each byte value; zero and negative weights give no code.
using Weights = std::array<std::int32_t, 256>;

constexpr std::array<std::uint8_t, 4> kMagic{'P', 'K', 'H', 'F'};
constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kTableBytes = 1028; // 256 weights and one reserved entry
constexpr std::size_t kStreamOffset = kHeaderBytes + kTableBytes;

// The most the demo decodes a packed file into: one segment, less a byte.
constexpr std::size_t kDemoBufferBytes = 65535;
// No code is longer than 255 bits (a tree of 256 leaves), so a longer file always decodes to
// more than the demo's buffers hold.
constexpr std::size_t kMaxFileBytes = kStreamOffset + (kDemoBufferBytes * 255 + 7) / 8;

// Input that no packed file can be made from, or a file that is refused or damaged.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace pakfile

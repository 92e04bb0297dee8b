#pragma once
#include <cstdint>
#include <span>

namespace host {

// CRC-32 as zlib computes it (reflected polynomial EDB88320h, all ones in and out), so that
// the trace needs no zlib wherever it is built.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

} // namespace host

#pragma once
#include "machine/far_ptr.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace machine {

// The program's run-time heap inside conventional memory. Blocks start on paragraph
// boundaries; a block is released with the size it was allocated with, and free space
// is reused first-fit from the lowest address, as the period run-times did.
class Heap {
  public:
    Heap(std::uint16_t first_segment, std::uint16_t end_segment);

    std::optional<FarPtr> allocate(std::uint32_t bytes);
    void release(FarPtr block, std::uint32_t bytes);

    std::uint32_t free_bytes() const;
    // Linear address just past the allocated block that holds `linear`, or 0 when none does.
    std::uint32_t block_end(std::uint32_t linear) const;
    std::uint16_t first_segment() const { return first_; }

    // The allocated blocks, lowest first, as an inspector lists them.
    struct Block {
        std::uint32_t linear;
        std::uint32_t bytes;
    };
    std::vector<Block> blocks() const;

  private:
    struct Range {
        std::uint32_t start; // in paragraphs
        std::uint32_t length;
    };
    static std::uint32_t paragraphs(std::uint32_t bytes) { return (bytes + 15) / 16; }
    void forget_allocation(std::uint32_t start, std::uint32_t bytes);

    std::uint16_t first_;
    std::vector<Range> free_;                          // sorted by start, never adjacent
    std::map<std::uint32_t, std::uint32_t> allocated_; // linear start -> bytes asked for
};

} // namespace machine

/*
 * Hands out paragraph-aligned blocks from a sorted list of free ranges and takes them back,
 * merging neighbours. Beside that list, allocated_ records the exact bytes asked for, which
 * block_end and blocks report. allocate and release must update both, since neither is derived
 * from the other.
 */
#include "machine/heap.h"

#include <algorithm>
#include <stdexcept>

namespace machine {

Heap::Heap(std::uint16_t first_segment, std::uint16_t end_segment) : first_(first_segment) {
    // An empty or reversed range leaves no free space, so each allocate then fails.
    if (end_segment > first_segment)
        free_.push_back({first_segment, static_cast<std::uint32_t>(end_segment - first_segment)});
}

std::optional<FarPtr> Heap::allocate(std::uint32_t bytes) {
    // The upper limit keeps a block within one segment: 65535 bytes round up to 4096 paragraphs,
    // exactly 64 KiB.
    if (bytes == 0 || bytes > 0xFFFF) return std::nullopt;
    std::uint32_t need = paragraphs(bytes);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->length < need) continue;
        FarPtr block{static_cast<std::uint16_t>(it->start), 0};
        it->start += need;
        it->length -= need;
        if (it->length == 0) free_.erase(it);
        allocated_[block.linear()] = bytes;
        return block;
    }
    return std::nullopt;
}

void Heap::release(FarPtr block, std::uint32_t bytes) {
    if (bytes == 0) return;
    std::uint32_t start = block.linear() / 16;
    // The offset inside the first paragraph counts too: 20 bytes from offset 5 reach byte 25 and
    // so cover 2 paragraphs.
    std::uint32_t length = paragraphs(bytes + block.linear() % 16);
    auto pos = std::lower_bound(free_.begin(), free_.end(), start,
                                [](const Range& r, std::uint32_t s) { return r.start < s; });
    // Any overlap with a free range is refused before either record changes.
    if ((pos != free_.end() && start + length > pos->start) ||
        (pos != free_.begin() && std::prev(pos)->start + std::prev(pos)->length > start))
        throw std::logic_error("heap block released twice or with the wrong size");
    pos = free_.insert(pos, {start, length});
    forget_allocation(start * 16, length * 16);
    // The following range is merged first, so that pos already has its full length when it is
    // folded into the one before.
    if (auto next = std::next(pos);
        next != free_.end() && pos->start + pos->length == next->start) {
        pos->length += next->length;
        free_.erase(next);
    }
    if (pos != free_.begin()) {
        auto prev = std::prev(pos);
        if (prev->start + prev->length == pos->start) {
            prev->length += pos->length;
            free_.erase(pos);
        }
    }
}

// Whatever a release covers is no longer allocated; the parts of blocks outside it still are.
void Heap::forget_allocation(std::uint32_t start, std::uint32_t bytes) {
    std::uint32_t end = start + bytes;
    auto it = allocated_.upper_bound(start);
    // A block that begins at or before start may still reach into the released range.
    if (it != allocated_.begin() && std::prev(it)->first + std::prev(it)->second > start) --it;
    while (it != allocated_.end() && it->first < end) {
        std::uint32_t block_start = it->first;
        std::uint32_t block_end = block_start + it->second;
        it = allocated_.erase(it);
        // Freeing 16 bytes at 10010h out of a 64-byte block at 10000h leaves 16 bytes at 10000h
        // and 32 at 10020h.
        if (block_start < start) allocated_[block_start] = start - block_start;
        if (block_end > end) {
            allocated_[end] = block_end - end;
            break;
        }
    }
}

std::uint32_t Heap::block_end(std::uint32_t linear) const {
    auto it = allocated_.upper_bound(linear);
    if (it == allocated_.begin()) return 0;
    --it;
    std::uint32_t end = it->first + it->second;
    // The end is that of the bytes asked for: in a 20-byte block, the 12 bytes of padding belong
    // to no block.
    return linear < end ? end : 0;
}

// This is a sum over all ranges, so a smaller request can still fail when no single range holds
// it.
std::uint32_t Heap::free_bytes() const {
    std::uint32_t total = 0;
    for (const Range& r : free_) total += r.length * 16;
    return total;
}

std::vector<Heap::Block> Heap::blocks() const {
    std::vector<Block> out;
    out.reserve(allocated_.size());
    for (const auto& [linear, bytes] : allocated_) out.push_back({linear, bytes});
    return out;
}

} // namespace machine

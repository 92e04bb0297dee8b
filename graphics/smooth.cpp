#include "graphics/smooth.h"

#include "machine/pc.h"

namespace {

inline std::uint8_t average(unsigned sum, unsigned decay) {
    if (sum >= decay) sum -= decay;
    return static_cast<std::uint8_t>(sum >> 2);
}

} // namespace

void smooth_span(Page page, std::uint16_t start, std::uint16_t count, std::uint16_t decay,
                 std::int16_t dest_offset) {
    std::uint8_t* p = block_write(page, kPageBytes).data();
    std::int32_t first = start;
    std::int32_t end = std::min<std::int32_t>(first + count, kPageBytes);
    auto store = [&](std::int32_t at, std::uint8_t v) {
        std::int32_t to = at + dest_offset;
        if (to >= 0 && to < kPageBytes) p[to] = v; // results never land outside the page
    };
    auto edge_pixel = [&](std::int32_t at) {
        unsigned left = at > 0 ? p[at - 1] : 0;
        unsigned right = at + 1 < kPageBytes ? p[at + 1] : 0;
        unsigned above = at >= 320 ? p[at - 320] : 0;
        unsigned below = at + 320 < kPageBytes ? p[at + 320] : 0;
        store(at, average(left + right + above + below, decay));
    };

    std::int32_t at = first;
    for (; at < end && at < 320; ++at) edge_pixel(at);
    // Inside the page every neighbour exists; one pixel after the other, in place.
    std::int32_t inner_end = std::min<std::int32_t>(end, kPageBytes - 320);
    std::uint8_t* out = p + dest_offset;
    std::int32_t lo = -dest_offset, hi = kPageBytes - dest_offset;
    if (at < inner_end && at >= lo && inner_end <= hi) {
        for (; at < inner_end; ++at) {
            unsigned sum = p[at - 1] + p[at + 1] + p[at - 320] + p[at + 320];
            out[at] = average(sum, decay);
        }
    }
    for (; at < inner_end; ++at) edge_pixel(at);
    for (; at < end; ++at) edge_pixel(at);
}

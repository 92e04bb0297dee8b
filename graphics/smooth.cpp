#include "graphics/smooth.h"

#include "machine/pc.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Where a block's neighbours are all zero, so are its results: most of a dark page is
// skipped 16 pixels at a time. True when the 16 bytes at a, b and c are all zero.
inline bool all_zero16(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c) {
    std::uint64_t w[6];
    std::memcpy(w, a, 16);
    std::memcpy(w + 2, b, 16);
    std::memcpy(w + 4, c, 16);
    return (w[0] | w[1] | w[2] | w[3] | w[4] | w[5]) == 0;
}
// The 16 pixels from at in place: each reads its right neighbour and the pixels above and
// below, and with a zero left neighbour a zero neighbourhood gives zeros throughout.
inline bool quiet_in_place(const std::uint8_t* p, std::int32_t at, unsigned left) {
    return left == 0 && all_zero16(p + at + 1, p + at - 320, p + at + 320);
}
// The same when the results land elsewhere: the 18 pixels of the row from at - 1 as well.
inline bool quiet_block(const std::uint8_t* p, std::int32_t at) {
    return p[at - 1] == 0 && all_zero16(p + at, p + at - 320, p + at + 320) && p[at + 16] == 0;
}

inline std::uint8_t average(unsigned sum, unsigned decay) {
    if (sum >= decay) sum -= decay;
    return static_cast<std::uint8_t>(sum >> 2);
}

#if defined(__SSE2__)
// In place, each result is the next pixel's left neighbour, so a row is one long chain of
// (left + c) / 4 with c the other three neighbours. Its links fold up:
// floor((floor((L + c0) / 4) + c1) / 4) = floor((L + c0 + 4 c1) / 16), and so on, so four
// results follow from L at once, each the sum with c0 + 4 c1 + 16 c2 + 64 c3 (below 2^16)
// shifted. The chain is then two steps per eight pixels instead of eight.
// Returns where it stopped.
std::int32_t smooth_in_place_by_eight(std::uint8_t* p, std::int32_t at, std::int32_t end,
                                      unsigned& left) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
    // x >> s as the high half of x * 2^(16 - s), for s = 2, 4, 6, 8.
    const __m128i shifts =
        _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12, 1 << 10, 1 << 8);
    auto load8 = [&](std::int32_t i) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), zero);
    };
    for (; at + 8 <= end; at += 8) {
        if (at + 16 <= end && quiet_in_place(p, at, left)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), zero);
            at += 8;
            continue;
        }
        __m128i c = _mm_add_epi16(_mm_add_epi16(load8(at + 1), load8(at - 320)), load8(at + 320));
        __m128i v = _mm_mullo_epi16(c, weights);
        __m128i t = _mm_add_epi16(v, _mm_slli_epi64(v, 16));
        __m128i sums = _mm_add_epi16(t, _mm_slli_epi64(t, 32)); // per group of four
        unsigned first = left;
        unsigned middle = (first + static_cast<unsigned>(_mm_extract_epi16(sums, 3))) >> 8;
        left = (middle + static_cast<unsigned>(_mm_extract_epi16(sums, 7))) >> 8;
        __m128i base = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(first)),
                                          _mm_set1_epi16(static_cast<short>(middle)));
        __m128i y = _mm_mulhi_epu16(_mm_add_epi16(sums, base), shifts);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + at), _mm_packus_epi16(y, y));
    }
    return at;
}

// The same with a decay d of 1 to 4. A sum below d gives 0 either way, so each link is
// f(x) = max(floor((x + a) / 4), 0) with a = c - d, which may be negative. Such links fold
// too: the first k + 1 of a group give max(floor((L + S) / 4^(k+1)), G), S as above with the
// a's, and G the group's own chain started from 0, which does not depend on L. G takes three
// vector steps per group of four, off the chain; on the chain stay two steps per eight.
std::int32_t smooth_in_place_decayed_by_eight(std::uint8_t* p, std::int32_t at, std::int32_t end,
                                              unsigned decay, unsigned& left) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
    const __m128i shifts =
        _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12, 1 << 10, 1 << 8);
    // Twice each divisor: L + S + bias is never negative and stays below 2^16.
    const __m128i bias = _mm_setr_epi16(8, 32, 128, 512, 8, 32, 128, 512);
    const __m128i two = _mm_set1_epi16(2);
    const __m128i not_first = _mm_setr_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i less = _mm_set1_epi16(static_cast<short>(decay));
    auto load8 = [&](std::int32_t i) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), zero);
    };
    for (; at + 8 <= end; at += 8) {
        if (at + 16 <= end && quiet_in_place(p, at, left)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), zero);
            at += 8;
            continue;
        }
        __m128i c = _mm_add_epi16(_mm_add_epi16(load8(at + 1), load8(at - 320)), load8(at + 320));
        __m128i a = _mm_sub_epi16(c, less);
        __m128i v = _mm_mullo_epi16(a, weights);
        __m128i t = _mm_add_epi16(v, _mm_slli_epi64(v, 16));
        __m128i sums = _mm_add_epi16(_mm_add_epi16(t, _mm_slli_epi64(t, 32)), bias);
        __m128i g = zero;
        for (int step = 0; step < 3; ++step) {
            __m128i next = _mm_srai_epi16(_mm_add_epi16(_mm_slli_epi64(g, 16), a), 2);
            g = _mm_and_si128(_mm_max_epi16(next, zero), not_first);
        }
        auto lane = [](__m128i x, int i) {
            return static_cast<int>(i == 3 ? _mm_extract_epi16(x, 3) : _mm_extract_epi16(x, 7));
        };
        // On the chain the sums without their bias; >> of a negative sum rounds down.
        int sum_a = lane(sums, 3) - 512, sum_b = lane(sums, 7) - 512;
        int first = static_cast<int>(left);
        int middle = std::max((first + sum_a) >> 8, lane(g, 3));
        left = static_cast<unsigned>(std::max((middle + sum_b) >> 8, lane(g, 7)));
        __m128i base = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(first)),
                                          _mm_set1_epi16(static_cast<short>(middle)));
        __m128i q = _mm_sub_epi16(_mm_mulhi_epu16(_mm_add_epi16(sums, base), shifts), two);
        __m128i y = _mm_max_epi16(q, g);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + at), _mm_packus_epi16(y, y));
    }
    return at;
}
#endif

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
    if (at < inner_end && dest_offset == 0) {
        // In place the left neighbour is the result just stored: keep it in a register
        // rather than wait for the store to come back from memory.
        unsigned left = p[at - 1];
#if defined(__SSE2__)
        if (decay == 0)
            at = smooth_in_place_by_eight(p, at, inner_end, left);
        else if (decay <= 4)
            at = smooth_in_place_decayed_by_eight(p, at, inner_end, decay, left);
#endif
        constexpr std::uint8_t kZeros[16] = {};
        auto skip_quiet = [&] {
            while (at + 16 <= inner_end && quiet_in_place(p, at, left)) {
                std::memcpy(p + at, kZeros, 16);
                at += 16;
            }
        };
        if (decay == 0) {
            for (; at < inner_end; ++at) {
                if (left == 0) skip_quiet();
                if (at == inner_end) break;
                left = (left + p[at + 1] + p[at - 320] + p[at + 320]) >> 2;
                p[at] = static_cast<std::uint8_t>(left);
            }
        } else {
            // The sum less decay and the sum both follow from left in one step; the sign of
            // the first picks, as average() does.
            const std::int32_t less = -static_cast<std::int32_t>(decay);
            for (; at < inner_end; ++at) {
                if (left == 0) skip_quiet();
                if (at == inner_end) break;
                std::int32_t rest = p[at + 1] + p[at - 320] + p[at + 320];
                std::int32_t sum = static_cast<std::int32_t>(left) + rest;
                std::int32_t reduced = sum + less;
                left = static_cast<unsigned>(reduced >= 0 ? reduced : sum) >> 2;
                p[at] = static_cast<std::uint8_t>(left);
            }
        }
    } else if (at < inner_end && at >= lo && inner_end <= hi) {
        // A group of pixels may be read first and stored after when none of them reads what
        // an earlier one of the group stores: its results land dest_offset on, its reads at
        // -320, -1, 1 and 320, so the group must be shorter than every positive distance
        // between the two (moved up a row there is none; moved down, 319).
        constexpr std::int32_t kGroup = 16;
        bool grouped = true;
        for (std::int32_t read : {-320, -1, 1, 320}) {
            std::int32_t distance = dest_offset - read;
            if (distance >= 1 && distance < kGroup) grouped = false;
        }
        if (grouped) {
#if defined(__SSE2__)
            // Sixteen results in 16-bit lanes (a sum reaches 1020); the decay comes off only
            // where the sum reaches it, as average() has it.
            const __m128i zero = _mm_setzero_si128();
            // A decay above the largest sum never comes off.
            const int reach = std::min<int>(decay, 4 * 255 + 1);
            const __m128i less = _mm_set1_epi16(static_cast<short>(reach));
            const __m128i below = _mm_set1_epi16(static_cast<short>(reach - 1));
            auto load = [&](std::int32_t i) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            };
            auto averages = [&](__m128i sum) {
                __m128i off = _mm_and_si128(_mm_cmpgt_epi16(sum, below), less);
                return _mm_srli_epi16(_mm_sub_epi16(sum, off), 2);
            };
            for (; at + kGroup <= inner_end; at += kGroup) {
                const __m128i l = load(at - 1), r = load(at + 1), u = load(at - 320),
                              d = load(at + 320);
                __m128i y = zero;
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(
                        _mm_or_si128(_mm_or_si128(l, r), _mm_or_si128(u, d)), zero)) != 0xFFFF) {
                    __m128i low = _mm_add_epi16(
                        _mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero)),
                        _mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(d, zero)));
                    __m128i high = _mm_add_epi16(
                        _mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero)),
                        _mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(d, zero)));
                    y = _mm_packus_epi16(averages(low), averages(high));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), y);
            }
#endif
            for (; at + kGroup <= inner_end; at += kGroup) {
                std::uint8_t results[kGroup] = {};
                if (quiet_block(p, at)) {
                    std::copy(results, results + kGroup, out + at);
                    continue;
                }
                for (std::int32_t i = 0; i < kGroup; ++i) {
                    std::int32_t q = at + i;
                    unsigned sum = p[q - 1] + p[q + 1] + p[q - 320] + p[q + 320];
                    results[i] = average(sum, decay);
                }
                std::copy(results, results + kGroup, out + at);
            }
        }
        if (dest_offset == 4 && inner_end - at > 5) {
            // Results four pixels on (the credits' smear): a pixel's right neighbour is the
            // result of three pixels before, its left one that of five before. After five
            // pixels those are kept in registers instead of coming back through memory.
            for (std::int32_t warm = 0; warm < 5; ++warm, ++at) {
                unsigned sum = p[at - 1] + p[at + 1] + p[at - 320] + p[at + 320];
                out[at] = average(sum, decay);
            }
            unsigned back5 = p[at - 1], back4 = p[at], back3 = p[at + 1], back2 = p[at + 2],
                     back1 = p[at + 3];
            auto step = [&](std::int32_t q, unsigned left, unsigned right) {
                std::uint8_t y = average(left + right + p[q - 320] + p[q + 320], decay);
                out[q] = y;
                return y;
            };
            // Five at a time, each result taking the place of the one it no longer needs,
            // so that the window turns without moves.
            for (; at + 5 <= inner_end; at += 5) {
                // Memory holds the window too, so a quiet stretch may be passed over: its
                // zeros land four on, and after it the whole window is zero.
                if ((back5 | back4 | back3 | back2 | back1) == 0) {
                    bool skipped = false;
                    while (at + 16 <= inner_end && quiet_block(p, at)) {
                        std::memset(out + at, 0, 16);
                        at += 16;
                        skipped = true;
                    }
                    if (skipped) {
                        at -= 5; // the loop's step
                        continue;
                    }
                }
                back5 = step(at, back5, back3);
                back4 = step(at + 1, back4, back2);
                back3 = step(at + 2, back3, back1);
                back2 = step(at + 3, back2, back5);
                back1 = step(at + 4, back1, back4);
            }
        }
        for (; at < inner_end; ++at) {
            unsigned sum = p[at - 1] + p[at + 1] + p[at - 320] + p[at + 320];
            out[at] = average(sum, decay);
        }
    }
    for (; at < inner_end; ++at) edge_pixel(at);
    for (; at < end; ++at) edge_pixel(at);
}

void smooth_span_plain(Page page, std::uint16_t start, std::uint16_t count, std::uint16_t decay,
                       std::int16_t dest_offset) {
    std::uint8_t* p = block_write(page, kPageBytes).data();
    auto pixel = [&](std::int32_t at) -> unsigned {
        return at >= 0 && at < kPageBytes ? p[at] : 0;
    };
    for (std::int32_t at = start; at < start + count && at < kPageBytes; ++at) {
        unsigned sum = pixel(at - 1) + pixel(at + 1) + pixel(at - 320) + pixel(at + 320);
        std::int32_t to = at + dest_offset;
        if (to >= 0 && to < kPageBytes) p[to] = average(sum, decay);
    }
}

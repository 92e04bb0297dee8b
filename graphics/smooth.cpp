#include "graphics/smooth.h"

#include "machine/pc.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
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

// The by-eight kernels below in the few vector steps they take, for SSE2 and for
// WebAssembly's 128-bit SIMD: eight 16-bit lanes.
#if defined(__SSE2__)
#define GLOBZ_SMOOTH_BY_EIGHT 1
using Lanes = __m128i;
inline Lanes lanes(short a, short b, short c, short d) {
    return _mm_setr_epi16(a, b, c, d, a, b, c, d);
}
inline Lanes lanes(short a) {
    return _mm_set1_epi16(a);
}
// The eight bytes from p, widened.
inline Lanes load8(const std::uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
}
// The eight lanes narrowed to bytes (0 to 255) and stored at p.
inline void store8(std::uint8_t* p, Lanes x) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(x, x));
}
inline void store_zeros16(std::uint8_t* p) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128());
}
inline Lanes add(Lanes a, Lanes b) {
    return _mm_add_epi16(a, b);
}
inline Lanes sub(Lanes a, Lanes b) {
    return _mm_sub_epi16(a, b);
}
inline Lanes mul(Lanes a, Lanes b) {
    return _mm_mullo_epi16(a, b);
}
inline Lanes max(Lanes a, Lanes b) {
    return _mm_max_epi16(a, b);
}
inline Lanes bit_and(Lanes a, Lanes b) {
    return _mm_and_si128(a, b);
}
inline Lanes shift_right_signed2(Lanes a) {
    return _mm_srai_epi16(a, 2);
}
// Each group of four lanes moved up by one or two lanes, zeros coming in.
inline Lanes up_one(Lanes a) {
    return _mm_slli_epi64(a, 16);
}
inline Lanes up_two(Lanes a) {
    return _mm_slli_epi64(a, 32);
}
// The high halves of the unsigned products.
inline Lanes high_product(Lanes a, Lanes b) {
    return _mm_mulhi_epu16(a, b);
}
inline Lanes opaque(Lanes a) {
    return a;
}
// Lanes 0 to 3 all a, 4 to 7 all b.
inline Lanes halves(unsigned a, unsigned b) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(a)),
                              _mm_set1_epi16(static_cast<short>(b)));
}
inline unsigned lane3(Lanes x) {
    return static_cast<unsigned>(_mm_extract_epi16(x, 3));
}
inline unsigned lane7(Lanes x) {
    return static_cast<unsigned>(_mm_extract_epi16(x, 7));
}
#elif defined(__wasm_simd128__)
#define GLOBZ_SMOOTH_BY_EIGHT 1
using Lanes = v128_t;
inline Lanes lanes(short a, short b, short c, short d) {
    return wasm_i16x8_make(a, b, c, d, a, b, c, d);
}
inline Lanes lanes(short a) {
    return wasm_i16x8_splat(a);
}
inline Lanes load8(const std::uint8_t* p) {
    return wasm_u16x8_load8x8(p);
}
inline void store8(std::uint8_t* p, Lanes x) {
    wasm_v128_store64_lane(p, wasm_u8x16_narrow_i16x8(x, x), 0);
}
inline void store_zeros16(std::uint8_t* p) {
    wasm_v128_store(p, wasm_i64x2_const_splat(0));
}
inline Lanes add(Lanes a, Lanes b) {
    return wasm_i16x8_add(a, b);
}
inline Lanes sub(Lanes a, Lanes b) {
    return wasm_i16x8_sub(a, b);
}
inline Lanes mul(Lanes a, Lanes b) {
    return wasm_i16x8_mul(a, b);
}
inline Lanes max(Lanes a, Lanes b) {
    return wasm_i16x8_max(a, b);
}
inline Lanes bit_and(Lanes a, Lanes b) {
    return wasm_v128_and(a, b);
}
inline Lanes shift_right_signed2(Lanes a) {
    return wasm_i16x8_shr(a, 2);
}
inline Lanes up_one(Lanes a) {
    return wasm_i64x2_shl(a, 16);
}
inline Lanes up_two(Lanes a) {
    return wasm_i64x2_shl(a, 32);
}
inline Lanes high_product(Lanes a, Lanes b) {
    return wasm_i16x8_shuffle(wasm_u32x4_extmul_low_u16x8(a, b), wasm_u32x4_extmul_high_u16x8(a, b),
                              1, 3, 5, 7, 9, 11, 13, 15);
}
// A multiply by powers of two becomes per-lane shifts, which WebAssembly lacks and so spells
// out lane by lane; by a constant the compiler cannot see it stays one multiply.
inline Lanes opaque(Lanes a) {
    volatile Lanes hidden = a;
    return hidden;
}
inline Lanes halves(unsigned a, unsigned b) {
    auto sa = static_cast<short>(a), sb = static_cast<short>(b);
    return wasm_i16x8_make(sa, sa, sa, sa, sb, sb, sb, sb);
}
inline unsigned lane3(Lanes x) {
    return wasm_u16x8_extract_lane(x, 3);
}
inline unsigned lane7(Lanes x) {
    return wasm_u16x8_extract_lane(x, 7);
}
#endif

#if defined(GLOBZ_SMOOTH_BY_EIGHT)
// In place, each result is the next pixel's left neighbour, so a row is one long chain of
// (left + c) / 4 with c the other three neighbours. Its links fold up:
// floor((floor((L + c0) / 4) + c1) / 4) = floor((L + c0 + 4 c1) / 16), and so on, so four
// results follow from L at once, each the sum with c0 + 4 c1 + 16 c2 + 64 c3 (below 2^16)
// shifted. The chain is then two steps per eight pixels instead of eight.
// Returns where it stopped.
[[gnu::noinline]] std::int32_t smooth_in_place_by_eight(std::uint8_t* p, std::int32_t at,
                                                        std::int32_t end, unsigned& left) {
    const Lanes weights = opaque(lanes(1, 4, 16, 64));
    // x >> s as the high half of x * 2^(16 - s), for s = 2, 4, 6, 8.
    const Lanes shifts = opaque(lanes(1 << 14, 1 << 12, 1 << 10, 1 << 8));
    for (; at + 8 <= end; at += 8) {
        if (at + 16 <= end && quiet_in_place(p, at, left)) {
            store_zeros16(p + at);
            at += 8;
            continue;
        }
        Lanes c = add(add(load8(p + at + 1), load8(p + at - 320)), load8(p + at + 320));
        Lanes v = mul(c, weights);
        Lanes t = add(v, up_one(v));
        Lanes sums = add(t, up_two(t)); // per group of four
        unsigned first = left;
        unsigned middle = (first + lane3(sums)) >> 8;
        left = (middle + lane7(sums)) >> 8;
        Lanes y = high_product(add(sums, halves(first, middle)), shifts);
        store8(p + at, y);
    }
    return at;
}

// The same with a decay d of 1 to 4. A sum below d gives 0 either way, so each link is
// f(x) = max(floor((x + a) / 4), 0) with a = c - d, which may be negative. Such links fold
// too: the first k + 1 of a group give max(floor((L + S) / 4^(k+1)), G), S as above with the
// a's, and G the group's own chain started from 0, which does not depend on L. G takes three
// vector steps per group of four, off the chain; on the chain stay two steps per eight.
[[gnu::noinline]] std::int32_t smooth_in_place_decayed_by_eight(std::uint8_t* p, std::int32_t at,
                                                                std::int32_t end, unsigned decay,
                                                                unsigned& left) {
    const Lanes weights = opaque(lanes(1, 4, 16, 64));
    // x >> s as the high half of x * 2^(16 - s), for s = 2, 4, 6, 8.
    const Lanes shifts = opaque(lanes(1 << 14, 1 << 12, 1 << 10, 1 << 8));
    // Twice each divisor: L + S + bias is never negative and stays below 2^16.
    const Lanes bias = lanes(8, 32, 128, 512);
    const Lanes two = lanes(2);
    const Lanes zero = lanes(0);
    const Lanes not_first = lanes(0, -1, -1, -1);
    const Lanes less = lanes(static_cast<short>(decay));
    for (; at + 8 <= end; at += 8) {
        if (at + 16 <= end && quiet_in_place(p, at, left)) {
            store_zeros16(p + at);
            at += 8;
            continue;
        }
        Lanes c = add(add(load8(p + at + 1), load8(p + at - 320)), load8(p + at + 320));
        Lanes a = sub(c, less);
        Lanes v = mul(a, weights);
        Lanes t = add(v, up_one(v));
        Lanes sums = add(add(t, up_two(t)), bias);
        Lanes g = zero;
        for (int step = 0; step < 3; ++step)
            g = bit_and(max(shift_right_signed2(add(up_one(g), a)), zero), not_first);
        // On the chain the sums without their bias; >> of a negative sum rounds down.
        int sum_a = static_cast<int>(lane3(sums)) - 512,
            sum_b = static_cast<int>(lane7(sums)) - 512;
        int first = static_cast<int>(left);
        int middle = std::max((first + sum_a) >> 8, static_cast<int>(lane3(g)));
        left = static_cast<unsigned>(std::max((middle + sum_b) >> 8, static_cast<int>(lane7(g))));
        Lanes q = sub(high_product(add(sums, halves(static_cast<unsigned>(first),
                                                    static_cast<unsigned>(middle))),
                                   shifts),
                      two);
        store8(p + at, max(q, g));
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
#if defined(GLOBZ_SMOOTH_BY_EIGHT)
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
#elif defined(__wasm_simd128__)
            // The same in WebAssembly's 128-bit SIMD.
            const v128_t zero = wasm_i64x2_const_splat(0);
            const int reach = std::min<int>(decay, 4 * 255 + 1);
            const v128_t less = wasm_i16x8_splat(static_cast<short>(reach));
            const v128_t below = wasm_i16x8_splat(static_cast<short>(reach - 1));
            auto load = [&](std::int32_t i) { return wasm_v128_load(p + i); };
            auto averages = [&](v128_t sum) {
                v128_t off = wasm_v128_and(wasm_i16x8_gt(sum, below), less);
                return wasm_u16x8_shr(wasm_i16x8_sub(sum, off), 2);
            };
            for (; at + kGroup <= inner_end; at += kGroup) {
                const v128_t l = load(at - 1), r = load(at + 1), u = load(at - 320),
                             d = load(at + 320);
                v128_t y = zero;
                if (wasm_v128_any_true(wasm_v128_or(wasm_v128_or(l, r), wasm_v128_or(u, d)))) {
                    v128_t low = wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(l),
                                                               wasm_u16x8_extend_low_u8x16(r)),
                                                wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(u),
                                                               wasm_u16x8_extend_low_u8x16(d)));
                    v128_t high = wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(l),
                                                                wasm_u16x8_extend_high_u8x16(r)),
                                                 wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(u),
                                                                wasm_u16x8_extend_high_u8x16(d)));
                    y = wasm_u8x16_narrow_i16x8(averages(low), averages(high));
                }
                wasm_v128_store(out + at, y);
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

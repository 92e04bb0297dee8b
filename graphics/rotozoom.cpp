#include "graphics/rotozoom.h"

#include "machine/pc.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

std::int64_t floor_div(std::int64_t n, std::int64_t d) { // d > 0
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}
std::int64_t ceil_div(std::int64_t n, std::int64_t d) {
    return -floor_div(-n, d);
}

struct Span {
    std::int32_t first, end;
};

// The columns x of 0 to 319 where lo <= start + x * step < hi.
Span columns_within(std::int64_t start, std::int64_t step, std::int64_t lo, std::int64_t hi) {
    std::int64_t first = 0, last = 319;
    if (step > 0) {
        first = ceil_div(lo - start, step);
        last = floor_div(hi - 1 - start, step);
    } else if (step < 0) {
        first = ceil_div(start - hi + 1, -step);
        last = floor_div(start - lo, -step);
    } else if (start < lo || start >= hi) {
        return {0, 0};
    }
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, 319);
    if (first > last) return {0, 0};
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last + 1)};
}

} // namespace

// Its gather loop is sensitive to where it lands; a whole cache line keeps it steady.
[[gnu::aligned(64)]] void rotozoom(Page src, Page dst, std::uint8_t angle, std::int16_t zoom,
                                   std::int16_t first_column, std::int16_t end_column) {
    const std::uint8_t* from = block_read(src, kPageBytes).data();
    std::uint8_t* to = block_write(dst, kPageBytes).data();
    const std::int32_t c = cos_table[angle];
    const std::int32_t s = sin_table[angle];
    const std::int32_t z = zoom;
    const std::int32_t da = s * z, db = c * z;
    // A = (u s + v c) zoom and B = (u c - v s) zoom, exact in 32 bits; advanced by zoom s and
    // zoom c per column, which gives the same integers as computing them anew. A source
    // pixel is taken where A >> 14 is within -100 to 99 and B >> 14 + 160 within the columns: on
    // each row one run of columns, found once, so the copy itself tests nothing.
    for (std::int32_t y = 0; y < 200; ++y) {
        std::int32_t v = y - 100;
        std::int32_t a = (-160 * s) * z + (v * c) * z;
        std::int32_t b = (-160 * c) * z - (v * s) * z;
        Span rows = columns_within(a, da, -100 * 16384, 100 * 16384);
        Span cols = columns_within(b, db, (first_column - 160) * 16384, (end_column - 160) * 16384);
        std::int32_t first = std::max(rows.first, cols.first);
        std::int32_t end = std::min(rows.end, cols.end);
        if (first >= end) continue;
        a += first * da;
        b += first * db;
        std::uint8_t* row = to + y * 320;
        const std::uint8_t* centre = from + 100 * 320 + 160;
        std::int32_t x = first;
#if defined(__SSE2__)
        // Four source offsets at a time; the loads stay one by one, as SSE2 has no gather.
        const __m128i step_a = _mm_set1_epi32(4 * da), step_b = _mm_set1_epi32(4 * db);
        __m128i va = _mm_add_epi32(_mm_set1_epi32(a), _mm_setr_epi32(0, da, 2 * da, 3 * da));
        __m128i vb = _mm_add_epi32(_mm_set1_epi32(b), _mm_setr_epi32(0, db, 2 * db, 3 * db));
        for (; x + 4 <= end; x += 4) {
            __m128i sy = _mm_srai_epi32(va, 14);
            __m128i at = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(sy, 8), _mm_slli_epi32(sy, 6)),
                                       _mm_srai_epi32(vb, 14));
            std::uint32_t four =
                std::uint32_t{centre[_mm_cvtsi128_si32(at)]} |
                std::uint32_t{centre[_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1))]} << 8 |
                std::uint32_t{centre[_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 2))]} << 16 |
                std::uint32_t{centre[_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 3))]} << 24;
            std::memcpy(row + x, &four, 4);
            va = _mm_add_epi32(va, step_a);
            vb = _mm_add_epi32(vb, step_b);
        }
        a += (x - first) * da;
        b += (x - first) * db;
#elif defined(__wasm_simd128__)
        // The same four at a time in WebAssembly's SIMD.
        const v128_t step_a = wasm_i32x4_splat(4 * da), step_b = wasm_i32x4_splat(4 * db);
        v128_t va = wasm_i32x4_add(wasm_i32x4_splat(a), wasm_i32x4_make(0, da, 2 * da, 3 * da));
        v128_t vb = wasm_i32x4_add(wasm_i32x4_splat(b), wasm_i32x4_make(0, db, 2 * db, 3 * db));
        for (; x + 4 <= end; x += 4) {
            v128_t sy = wasm_i32x4_shr(va, 14);
            v128_t at = wasm_i32x4_add(wasm_i32x4_add(wasm_i32x4_shl(sy, 8), wasm_i32x4_shl(sy, 6)),
                                       wasm_i32x4_shr(vb, 14));
            std::uint32_t four = std::uint32_t{centre[wasm_i32x4_extract_lane(at, 0)]} |
                                 std::uint32_t{centre[wasm_i32x4_extract_lane(at, 1)]} << 8 |
                                 std::uint32_t{centre[wasm_i32x4_extract_lane(at, 2)]} << 16 |
                                 std::uint32_t{centre[wasm_i32x4_extract_lane(at, 3)]} << 24;
            std::memcpy(row + x, &four, 4);
            va = wasm_i32x4_add(va, step_a);
            vb = wasm_i32x4_add(vb, step_b);
        }
        a += (x - first) * da;
        b += (x - first) * db;
#endif
        for (; x < end; ++x, a += da, b += db) row[x] = centre[(a >> 14) * 320 + (b >> 14)];
    }
}

#include "graphics/blit.h"

#include "machine/pc.h"

#include <algorithm>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

// Rows that reach past the page are cut short so nothing outside it is read or written.
bool row_fits(std::uint32_t start, std::uint32_t width) {
    return start + width <= kPageBytes;
}

} // namespace

void blit_rect(std::uint16_t width, std::uint16_t height, Page src, std::uint16_t src_x,
               std::uint16_t src_y, Page dst, std::uint16_t dst_x, std::uint16_t dst_y,
               std::uint8_t opaque, std::uint8_t mirror, std::uint8_t flip) {
    if (width == 0 || height == 0) return;
    if (opaque && flip != 1 && mirror == 1) return;

    std::uint32_t first = dst_y * 320u + dst_x;
    if (first >= kPageBytes) return;
    auto from = block_read(src, kPageBytes);
    // Taken as one block from the first destination row to the last, so that display memory
    // is charged for the rectangle, not the whole page.
    std::uint32_t extent =
        std::min<std::uint32_t>((height - 1u) * 320u + width, kPageBytes - first);
    auto to = block_write(dst + static_cast<std::uint16_t>(first), extent);

    if (opaque) {
        bool upside_down = flip == 1;
        for (std::uint32_t r = 0; r < height; ++r) {
            std::uint32_t s = (src_y + (upside_down ? height - 1 - r : r)) * 320u + src_x;
            std::uint32_t d = r * 320u;
            if (!row_fits(s, width) || !row_fits(first + d, width)) continue;
            const std::uint8_t* in = &from[s];
            std::uint8_t* out = &to[d];
            // Apart, the order of the moves makes no difference and one block copy does them all.
            if (out + width <= in || in + width <= out) {
                std::memcpy(out, in, width);
                continue;
            }
            std::uint32_t k = 0;
            for (; k + 4 <= width; k += 4) std::memcpy(&to[d + k], &from[s + k], 4);
            for (; k < width; ++k) to[d + k] = from[s + k];
        }
        return;
    }
    bool mirrored = mirror != 0;
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint32_t s = (src_y + r) * 320u + src_x;
        std::uint32_t d = r * 320u;
        if (!row_fits(s, width) || !row_fits(first + d, width)) continue;
        if (mirrored) {
            for (std::uint32_t k = 0; k < width; ++k) {
                std::uint8_t v = from[s + k];
                if (v != 0 && v != 85) to[d + width - 1 - k] = v;
            }
            continue;
        }
        // Each pixel is stored either way, the see-through ones with what was there, so
        // that the loop needs no branch per pixel (and can go several pixels at a time).
        const std::uint8_t* in = &from[s];
        std::uint8_t* out = &to[d];
        std::uint32_t k = 0;
#if defined(__wasm_simd128__)
        // Sixteen at a time where the rows are apart (the compiler does not do it by itself
        // for WebAssembly, as it does for SSE2).
        if (out + width <= in || in + width <= out) {
            const v128_t clear = wasm_i8x16_splat(0), key = wasm_i8x16_splat(85);
            for (; k + 16 <= width; k += 16) {
                v128_t v = wasm_v128_load(in + k);
                v128_t see_through = wasm_v128_or(wasm_i8x16_eq(v, clear), wasm_i8x16_eq(v, key));
                wasm_v128_store(out + k,
                                wasm_v128_bitselect(wasm_v128_load(out + k), v, see_through));
            }
        }
#endif
        for (; k < width; ++k) {
            std::uint8_t v = in[k];
            out[k] = (v == 0 || v == 85) ? out[k] : v;
        }
    }
}

#include "host/session/crc32.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace host {

namespace {

// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes, so eight bytes
// are folded in one step of independent lookups instead of a chain of eight. The trace takes
// the CRC of every retrace's 64000 bytes, where the byte-wise loop was most of a run's time.
struct Tables {
    std::uint32_t of[8][256]; // plain arrays: the lookups below stay plain loads
};

constexpr Tables make_tables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.of[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t.of[k][i] = (t.of[k - 1][i] >> 8) ^ t.of[0][t.of[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = make_tables();

// The eight bytes are read as one little-endian word (x86 and WebAssembly both are).
static_assert(std::endian::native == std::endian::little);

// Every load is inside `bytes` or a table indexed by a byte: the address sanitizer's check of
// each made this a third of a sanitized test run.
__attribute__((no_sanitize("address"))) std::uint32_t crc32_of(const std::uint8_t* p, std::size_t n,
                                                               std::uint32_t c = 0xFFFFFFFFu) {
    const auto& t = kTables.of;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8); // one load, bytes in memory order
        const auto lo = static_cast<std::uint32_t>(word) ^ c;
        const auto hi = static_cast<std::uint32_t>(word >> 32);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n > 0; ++p, --n) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes a step (Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ", constants for the reflected polynomial): about ten times the
// tables' speed. Takes and returns the register as the tables' loop keeps it (inverted);
// `n` is a multiple of 16, at least 64.
#define GLOBZ_CLMUL __attribute__((target("pclmul,sse4.1")))
GLOBZ_CLMUL __m128i load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
GLOBZ_CLMUL __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next),
                         _mm_clmulepi64_si128(x, k, 0x00));
}
__attribute__((target("pclmul,sse4.1"))) std::uint32_t
fold_by_clmul(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    alignas(16) static constexpr std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static constexpr std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static constexpr std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static constexpr std::uint64_t poly[] = {0x01db710641, 0x01f7011641};
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    n -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    for (; n >= 64; p += 64, n -= 64) {
        x1 = fold(x1, k, load(p));
        x2 = fold(x2, k, load(p + 16));
        x3 = fold(x3, k, load(p + 32));
        x4 = fold(x4, k, load(p + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = fold(fold(fold(x1, k, x2), k, x3), k, x4);
    for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, k, load(p));

    // 128 bits to 64, then Barrett's reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    const __m128i k5 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00),
                       _mm_srli_si128(x1, 4));
    const __m128i mu = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), mu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), mu, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool has_clmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#undef GLOBZ_CLMUL
#endif

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
#if defined(__x86_64__)
    if (bytes.size() >= 64 && has_clmul()) {
        const std::size_t folded = bytes.size() & ~std::size_t{15};
        const std::uint32_t c = fold_by_clmul(0xFFFFFFFFu, bytes.data(), folded);
        return crc32_of(bytes.data() + folded, bytes.size() - folded, c);
    }
#endif
    return crc32_of(bytes.data(), bytes.size());
}

} // namespace host

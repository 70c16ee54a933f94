#include "Crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace registryfile {

namespace {

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes at a time, then 16, and reduces the last 128 bits
// to the 32-bit remainder (Barrett). Constants of the reflected polynomial 0xEDB88320: x^(k)
// mod P for the fold distances, the reduction constant and P itself (Gopal et al., "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction", Intel, 2009).
#define OLTS_CLMUL __attribute__((target("pclmul,sse4.1")))

OLTS_CLMUL inline __m128i Load(const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

// x times the two constants of k (one per half), added to the next 128 bits.
OLTS_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

OLTS_CLMUL std::uint32_t FoldedCrc(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    // Works on the register form (no inversion); n is a multiple of 16 and at least 64.
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = Fold(x1, k1k2, Load(p));
        x2 = Fold(x2, k1k2, Load(p + 16));
        x3 = Fold(x3, k1k2, Load(p + 32));
        x4 = Fold(x4, k1k2, Load(p + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, k3k4, Load(p));

    // 128 bits to 64, to 32, then the remainder.
    __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), _mm_srli_si128(x1, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k5, 0x00), _mm_srli_si128(x, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
}
#undef OLTS_CLMUL

bool HasCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

std::uint32_t Zlib(std::uint32_t crc, const void* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(p), n));
}

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t n) {
#if defined(__x86_64__)
    if (n >= 64 && HasCarrylessMultiply()) {
        const std::size_t folded = n & ~std::size_t(15);
        crc = ~FoldedCrc(~crc, static_cast<const unsigned char*>(data), folded);
        return Zlib(crc, static_cast<const unsigned char*>(data) + folded, n - folded);
    }
#endif
    return Zlib(crc, data, n);
}

}  // namespace registryfile

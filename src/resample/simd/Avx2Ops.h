// 32-bit integer lanes on AVX2, eight at a time, for the vector loops of the
// fast resampling kernels. Only files compiled for AVX2 include this.
#ifndef BXPICBUF_RESAMPLE_AVX2OPS_H
#define BXPICBUF_RESAMPLE_AVX2OPS_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace avx2 {

struct Ops
{
    using V = __m256i;
    static constexpr int kLanes = 8;

    static V Set1(std::int32_t a) { return _mm256_set1_epi32(a); }
    static V Load(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(std::int32_t* p, V a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
    static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    template <int n>
    static V Srai(V a) { return _mm256_srai_epi32(a, n); }
    template <int n>
    static V Srli(V a) { return _mm256_srli_epi32(a, n); }
    template <int n>
    static V Slli(V a) { return _mm256_slli_epi32(a, n); }
    static V MulLo(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static V Clamp255(V a)
    {
        return _mm256_min_epi32(_mm256_max_epi32(a, _mm256_setzero_si256()), _mm256_set1_epi32(255));
    }

    // The 4 bytes at base + offset, per lane.
    static V Gather(const unsigned char* base, V offsets)
    {
        alignas(32) std::int32_t o[kLanes];
        alignas(32) std::int32_t w[kLanes];
        Store(o, offsets);
        for (int k = 0; k < kLanes; ++k)
            std::memcpy(&w[k], base + o[k], 4);
        return Load(w);
    }

    // Per lane the two bytes at a + offset in the low half and the two at
    // b + offset in the high half, read one by one.
    static V GatherPairs(const unsigned char* a, const unsigned char* b, V offsets)
    {
        alignas(32) std::int32_t o[kLanes];
        alignas(32) std::int32_t w[kLanes];
        Store(o, offsets);
        for (int k = 0; k < kLanes; ++k) {
            std::uint16_t lo, hi;
            std::memcpy(&lo, a + o[k], 2);
            std::memcpy(&hi, b + o[k], 2);
            const std::uint32_t both = lo | static_cast<std::uint32_t>(hi) << 16;
            std::memcpy(&w[k], &both, 4);
        }
        return Load(w);
    }

    // The lanes (each 0..255) as kLanes consecutive bytes.
    static void StoreBytes(unsigned char* d, V a)
    {
        const __m256i w = _mm256_packs_epi32(a, a);
        const __m256i b = _mm256_packus_epi16(w, w);
        const std::int32_t lo = _mm_cvtsi128_si32(_mm256_castsi256_si128(b));
        const std::int32_t hi = _mm_cvtsi128_si32(_mm256_extracti128_si256(b, 1));
        std::memcpy(d, &lo, 4);
        std::memcpy(d + 4, &hi, 4);
    }
};

}  // namespace avx2
}  // namespace bxpicbuf

#endif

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

    // 16-bit lanes and byte shuffles, for the loops that pick taps out of a
    // run of source bytes. Each 128-bit half holds a block of 8 lanes with
    // its own source bytes; the shuffles stay inside their half.
    static constexpr bool kHasByteShuffle = true;
    static constexpr int kHalves = 2;

    static V Set1x16(std::int16_t a) { return _mm256_set1_epi16(a); }
    static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V MulHi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    template <int n>
    static V Srai16(V a) { return _mm256_srai_epi16(a, n); }
    template <int n>
    static V Srli16(V a) { return _mm256_srli_epi16(a, n); }
    // 32-bit lanes (each 0..65535) to 16-bit ones, per half a's then b's.
    static V PackUs32(V a, V b) { return _mm256_packus_epi32(a, b); }
    static V ShuffleBytes(V table, V index) { return _mm256_shuffle_epi8(table, index); }
    // Lanes a, b, c, d in each half; the lanes of half h all base[h].
    static V HalvesOf(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
    {
        return _mm256_setr_epi32(a, b, c, d, a, b, c, d);
    }
    static V HalvesSet1(const std::int32_t base[kHalves])
    {
        return _mm256_inserti128_si256(_mm256_set1_epi32(base[0]), _mm_set1_epi32(base[1]), 1);
    }
    // Half h: the 16 bytes at row + ix[h].
    static V Load16Bytes(const unsigned char* row, const std::int64_t ix[kHalves])
    {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + ix[0]));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + ix[1]));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
    // The 16-bit lanes (each 0..255) as 16 consecutive bytes.
    static void StoreBytes16(unsigned char* d, V a)
    {
        const __m256i b = _mm256_packus_epi16(a, a);  // the 8 bytes of each half, twice
        const __m128i both = _mm_unpacklo_epi64(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), both);
    }
};

}  // namespace avx2
}  // namespace bxpicbuf

#endif

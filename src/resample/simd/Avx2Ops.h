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
    template <int n> static V Srai(V a) { return _mm256_srai_epi32(a, n); }
    template <int n> static V Srli(V a) { return _mm256_srli_epi32(a, n); }
    template <int n> static V Slli(V a) { return _mm256_slli_epi32(a, n); }
    static V MulLo(V a, V b) { return _mm256_mullo_epi32(a, b); }
    // Each lane limited to 0..hi.
    static V Clamp(V a, V hi) { return _mm256_min_epi32(_mm256_max_epi32(a, _mm256_setzero_si256()), hi); }
    static V Clamp255(V a) { return Clamp(a, _mm256_set1_epi32(255)); }
    // Asks for the cache line at p to be brought into the caches (not the
    // nearest one); never faults, for any address.
    static void PrefetchFar(const unsigned char* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T1); }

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

    // 16-bit lanes 0-7: the two bytes at top + o[k] for each lane k; lanes
    // 8-15: those at bottom + o[k].
    static V GatherPairRows(const unsigned char* top, const unsigned char* bottom, const std::uint32_t o[kLanes])
    {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(Pairs(top, o)), Pairs(bottom, o), 1);
    }
    static __m128i Pairs(const unsigned char* row, const std::uint32_t o[kLanes])
    {
        __m128i r = _mm_cvtsi32_si128(Pair(row + o[0]));
        r = _mm_insert_epi16(r, Pair(row + o[1]), 1);
        r = _mm_insert_epi16(r, Pair(row + o[2]), 2);
        r = _mm_insert_epi16(r, Pair(row + o[3]), 3);
        r = _mm_insert_epi16(r, Pair(row + o[4]), 4);
        r = _mm_insert_epi16(r, Pair(row + o[5]), 5);
        r = _mm_insert_epi16(r, Pair(row + o[6]), 6);
        return _mm_insert_epi16(r, Pair(row + o[7]), 7);
    }
    static int Pair(const unsigned char* p)
    {
        std::uint16_t w;
        std::memcpy(&w, p, 2);
        return w;
    }

    // The low 16 bits of the 32-bit lanes as 16-bit lanes 0-7, and again as
    // lanes 8-15.
    static V Fraction16Twice(V a)
    {
        const __m256i low = _mm256_and_si256(a, _mm256_set1_epi32(65535));
        // Per half: lanes 0-3 twice, lanes 4-7 twice; then the halves' first
        // quarters side by side in both halves.
        return _mm256_permute4x64_epi64(_mm256_packus_epi32(low, low), _MM_SHUFFLE(2, 0, 2, 0));
    }

    // The two 128-bit halves exchanged.
    static V SwapHalves(V a) { return _mm256_permute4x64_epi64(a, _MM_SHUFFLE(1, 0, 3, 2)); }

    // 16-bit lanes 0-7 (each 0..255) as 8 consecutive bytes.
    static void StoreLowBytes16(unsigned char* d, V a)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(_mm256_packus_epi16(a, a)));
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
    template <int n> static V Srai16(V a) { return _mm256_srai_epi16(a, n); }
    template <int n> static V Srli16(V a) { return _mm256_srli_epi16(a, n); }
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
    // The 32-bit lanes a, b, c, d (bit patterns) in each 128-bit half.
    static V RepeatHalves(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        const std::uint32_t u[4] = {a, b, c, d};
        std::int32_t w[4];
        std::memcpy(w, u, sizeof w);
        return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3]);
    }
    // 16-bit lanes (each 0..255) to bytes, per half a's then b's.
    static V PackUs16(V a, V b) { return _mm256_packus_epi16(a, b); }
    // The 8 bytes at row + o[k]: pixels 0, 1 | 4, 5 in out[0] and 2, 3 | 6, 7
    // in out[1], so that PackUs16(out[0], out[1]) puts pixels 0-3 in the
    // lower half and 4-7 in the upper.
    static void GatherPixelWords(const unsigned char* row, const std::uint32_t o[kLanes], V out[2])
    {
        out[0] = _mm256_inserti128_si256(_mm256_castsi128_si256(Words8(row + o[0], row + o[1])),
                                         Words8(row + o[4], row + o[5]), 1);
        out[1] = _mm256_inserti128_si256(_mm256_castsi128_si256(Words8(row + o[2], row + o[3])),
                                         Words8(row + o[6], row + o[7]), 1);
    }
    // The 8 bytes at p, then the 8 at q. The upper half is loaded as the
    // bits of a double (a move: any bit pattern stays as it is), one
    // instruction where an integer insert takes two.
    static __m128i Words8(const unsigned char* p, const unsigned char* q)
    {
        const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(q)));
    }
    // The low 16 bits of each 32-bit lane spread over four 16-bit lanes, in
    // the pixel order of GatherPixelWords.
    static void SpreadFractions(V a, V out[2])
    {
        const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,  //
                                                0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
        out[0] = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 1, 0, 0, 4, 5, 0, 0)), spread);
        out[1] = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(2, 3, 0, 0, 6, 7, 0, 0)), spread);
    }
    // Eight Rgb8 pixels, bytes 0-11 of each half, written as 24 consecutive
    // bytes; the lower half's store covers 4 bytes that the upper's then
    // writes.
    static void StorePixels3x4(unsigned char* d, V a)
    {
        const __m128i hi = _mm256_extracti128_si256(a, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(a));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12), hi);
        const std::int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(hi, 8));
        std::memcpy(d + 20, &last, 4);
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

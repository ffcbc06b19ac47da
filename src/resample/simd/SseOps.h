// 32-bit integer lanes on SSE2, four at a time, for the vector loops of the
// fast resampling kernels, with the SSE4.1 multiply, minimum and maximum
// where kSse41 is set. Files compiled for SSE2 use sse2::Ops, files compiled
// for SSE4.1 sse41::Ops; the two are distinct types, so their code never
// meets at link time.
#ifndef BXPICBUF_RESAMPLE_SSEOPS_H
#define BXPICBUF_RESAMPLE_SSEOPS_H

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace sse {

template <bool kSse41> struct Ops
{
    using V = __m128i;
    static constexpr int kLanes = 4;

    static V Set1(std::int32_t a) { return _mm_set1_epi32(a); }
    static V Load(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(std::int32_t* p, V a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
    static V Add(V a, V b) { return _mm_add_epi32(a, b); }
    static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    template <int n> static V Srai(V a) { return _mm_srai_epi32(a, n); }
    template <int n> static V Srli(V a) { return _mm_srli_epi32(a, n); }
    template <int n> static V Slli(V a) { return _mm_slli_epi32(a, n); }

    // The low 32 bits of each product, signed or not alike.
    static V MulLo(V a, V b)
    {
        if constexpr (kSse41)
            return _mm_mullo_epi32(a, b);
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }

    // Each lane limited to 0..hi.
    static V Clamp(V a, V hi)
    {
        if constexpr (kSse41)
            return _mm_min_epi32(_mm_max_epi32(a, _mm_setzero_si128()), hi);
        a = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), a), a);
        const __m128i big = _mm_cmpgt_epi32(a, hi);
        return _mm_or_si128(_mm_and_si128(big, hi), _mm_andnot_si128(big, a));
    }

    // Each lane limited to 0..255.
    static V Clamp255(V a) { return Clamp(a, _mm_set1_epi32(255)); }
    // Asks for the cache line at p to be brought into the caches (not the
    // nearest one); never faults, for any address.
    static void PrefetchFar(const unsigned char* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T1); }

    // The 4 bytes at base + offset, per lane.
    static V Gather(const unsigned char* base, V offsets)
    {
        alignas(16) std::int32_t o[kLanes];
        alignas(16) std::int32_t w[kLanes];
        Store(o, offsets);
        for (int k = 0; k < kLanes; ++k)
            std::memcpy(&w[k], base + o[k], 4);
        return Load(w);
    }

    // 16-bit lanes 0-3: the two bytes at top + o[k] for lanes k = 0-3;
    // lanes 4-7: those at bottom + o[k].
    static V GatherPairRows(const unsigned char* top, const unsigned char* bottom, const std::uint32_t o[kLanes])
    {
        __m128i r = _mm_cvtsi32_si128(Pair(top + o[0]));
        r = _mm_insert_epi16(r, Pair(top + o[1]), 1);
        r = _mm_insert_epi16(r, Pair(top + o[2]), 2);
        r = _mm_insert_epi16(r, Pair(top + o[3]), 3);
        r = _mm_insert_epi16(r, Pair(bottom + o[0]), 4);
        r = _mm_insert_epi16(r, Pair(bottom + o[1]), 5);
        r = _mm_insert_epi16(r, Pair(bottom + o[2]), 6);
        return _mm_insert_epi16(r, Pair(bottom + o[3]), 7);
    }
    static int Pair(const unsigned char* p)
    {
        std::uint16_t w;
        std::memcpy(&w, p, 2);
        return w;
    }

    // The low 16 bits of the 32-bit lanes as 16-bit lanes 0-3, and again as
    // lanes 4-7.
    static V Fraction16Twice(V a)
    {
        const __m128i low = _mm_and_si128(a, _mm_set1_epi32(65535));
        if constexpr (kSse41)
            return _mm_packus_epi32(low, low);
        // Moved into the signed range for the saturating pack, and back.
        const __m128i biased = _mm_sub_epi32(low, _mm_set1_epi32(32768));
        return _mm_add_epi16(_mm_packs_epi32(biased, biased), _mm_set1_epi16(-32768));
    }

    // The two 64-bit halves exchanged.
    static V SwapHalves(V a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)); }

    // 16-bit lanes 0-3 (each 0..255) as 4 consecutive bytes.
    static void StoreLowBytes16(unsigned char* d, V a)
    {
        const std::int32_t b = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
        std::memcpy(d, &b, 4);
    }

    // The lanes (each 0..255) as kLanes consecutive bytes.
    static void StoreBytes(unsigned char* d, V a)
    {
        const __m128i w = _mm_packs_epi32(a, a);
        const std::int32_t b = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
        std::memcpy(d, &b, 4);
    }

    // 16-bit lanes and byte shuffles, for the loops that pick taps out of a
    // run of source bytes (SSE4.1 only). One block of 8 lanes per vector.
    static constexpr bool kHasByteShuffle = kSse41;
    static constexpr int kHalves = 1;

    static V Set1x16(std::int16_t a) { return _mm_set1_epi16(a); }
    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V MulHi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
    template <int n> static V Srai16(V a) { return _mm_srai_epi16(a, n); }
    template <int n> static V Srli16(V a) { return _mm_srli_epi16(a, n); }
    // 32-bit lanes (each 0..65535) to 16-bit ones, a's then b's.
    static V PackUs32(V a, V b)
    {
        static_assert(kSse41, "SSE4.1 only: files compiled for SSE2 must not call it");
        return _mm_packus_epi32(a, b);
    }
    static V ShuffleBytes(V table, V index)
    {
        static_assert(kSse41, "SSSE3 and up only: files compiled for SSE2 must not call it");
        return _mm_shuffle_epi8(table, index);
    }
    // Lanes a, b, c, d; lanes all base[0].
    static V HalvesOf(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
    {
        return _mm_setr_epi32(a, b, c, d);
    }
    static V HalvesSet1(const std::int32_t base[kHalves]) { return _mm_set1_epi32(base[0]); }
    // The 16 bytes at row + ix[0].
    static V Load16Bytes(const unsigned char* row, const std::int64_t ix[kHalves])
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + ix[0]));
    }
    // The 32-bit lanes a, b, c, d (bit patterns) in each 128-bit half.
    static V RepeatHalves(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        const std::uint32_t u[4] = {a, b, c, d};
        std::int32_t w[4];
        std::memcpy(w, u, sizeof w);
        return _mm_setr_epi32(w[0], w[1], w[2], w[3]);
    }
    // 16-bit lanes (each 0..255) to bytes, a's then b's.
    static V PackUs16(V a, V b) { return _mm_packus_epi16(a, b); }
    // The 8 bytes at row + o[k]: pixels 0 and 1 in out[0], 2 and 3 in out[1].
    static void GatherPixelWords(const unsigned char* row, const std::uint32_t o[kLanes], V out[2])
    {
        out[0] = Words8(row + o[0], row + o[1]);
        out[1] = Words8(row + o[2], row + o[3]);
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
        static_assert(kSse41, "SSSE3 and up only: files compiled for SSE2 must not call it");
        out[0] = _mm_shuffle_epi8(a, _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
        out[1] = _mm_shuffle_epi8(a, _mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
    }
    // Four Rgb8 pixels in bytes 0-11 written as 12 consecutive bytes.
    static void StorePixels3x4(unsigned char* d, V a)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), a);
        const std::int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(a, 8));
        std::memcpy(d + 8, &last, 4);
    }
    // The 16-bit lanes (each 0..255) as 8 consecutive bytes.
    static void StoreBytes16(unsigned char* d, V a)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(a, a));
    }
};

}  // namespace sse

namespace sse2 {
using Ops = sse::Ops<false>;
}
namespace sse41 {
using Ops = sse::Ops<true>;
}

}  // namespace bxpicbuf

#endif

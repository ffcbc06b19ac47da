// Four columns of a double-precision run in the lanes of AVX2 vectors, for
// the vector loops of the double kernels. The positions are stepped one
// addition per column, exactly as the plain loop steps them; the limits,
// the split into index and fraction and the interpolation are the plain
// loop's operations, lane by lane, in the same order. Only files compiled
// for AVX2 include this.
#ifndef BXPICBUF_RESAMPLE_DOUBLELANESAVX2_H
#define BXPICBUF_RESAMPLE_DOUBLELANESAVX2_H

#include "resample/ResampleRows.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace avx2 {

struct FourColumns
{
    __m256d fx, fy;   // fractions
    __m128i offsets;  // byte offsets of the first taps from the source's pixel (0, 0), less run.origin
};

// The next four columns of the run; the run moves on past them.
template <int kBytes> inline FourColumns NextFour(DoubleRun& run)
{
    const double u0 = run.u, u1 = u0 + run.dCos, u2 = u1 + run.dCos, u3 = u2 + run.dCos;
    const double v0 = run.v, v1 = v0 + run.dSin, v2 = v1 + run.dSin, v3 = v2 + run.dSin;
    run.u = u3 + run.dCos;
    run.v = v3 + run.dSin;
    run.count -= 4;
    // LimitPosition per lane: (v > 0 ? v : 0), then (low < hi ? low : hi).
    const __m256d zero = _mm256_setzero_pd();
    const __m256d ul = _mm256_min_pd(_mm256_max_pd(_mm256_set_pd(u3, u2, u1, u0), zero), _mm256_set1_pd(run.uHi));
    const __m256d vl = _mm256_min_pd(_mm256_max_pd(_mm256_set_pd(v3, v2, v1, v0), zero), _mm256_set1_pd(run.vHi));
    const __m128i ix = _mm256_cvttpd_epi32(ul);
    const __m128i iy = _mm256_cvttpd_epi32(vl);
    FourColumns c;
    c.fx = _mm256_sub_pd(ul, _mm256_cvtepi32_pd(ix));
    c.fy = _mm256_sub_pd(vl, _mm256_cvtepi32_pd(iy));
    __m128i x = ix;
    if (kBytes == 3)
        x = _mm_add_epi32(ix, _mm_add_epi32(ix, ix));
    else if (kBytes == 8)
        x = _mm_slli_epi32(ix, 3);
    c.offsets =
        _mm_sub_epi32(_mm_add_epi32(_mm_mullo_epi32(iy, _mm_set1_epi32(run.srcStep)), x), _mm_set1_epi32(run.origin));
    return c;
}

// The 4 bytes at base + offset, per lane, read one word at a time (faster
// here than a hardware gather).
inline __m128i Words(const unsigned char* base, __m128i offsets)
{
    alignas(16) std::int32_t o[4];
    alignas(16) std::int32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), offsets);
    for (int k = 0; k < 4; ++k)
        std::memcpy(&w[k], base + o[k], 4);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(w));
}

// The four doubles at base + offset of each lane (a tap row of Gray64),
// turned so that p[k] holds tap k of every lane: two halves of each lane's
// taps are read per vector, lanes 0 and 2 in one, 1 and 3 in the other,
// and unpacked.
inline void FourDoublesAcross(const unsigned char* base, __m128i offsets, __m256d p[4])
{
    const unsigned char* const a[4] = {base + _mm_cvtsi128_si32(offsets), base + _mm_extract_epi32(offsets, 1),
                                       base + _mm_extract_epi32(offsets, 2), base + _mm_extract_epi32(offsets, 3)};
    const auto half = [](const unsigned char* t) { return _mm_loadu_pd(reinterpret_cast<const double*>(t)); };
    const auto pair = [&](int j, int h) {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(half(a[j] + 16 * h)), half(a[j + 2] + 16 * h), 1);
    };
    const __m256d lo02 = pair(0, 0), lo13 = pair(1, 0), hi02 = pair(0, 1), hi13 = pair(1, 1);
    p[0] = _mm256_unpacklo_pd(lo02, lo13);
    p[1] = _mm256_unpackhi_pd(lo02, lo13);
    p[2] = _mm256_unpacklo_pd(hi02, hi13);
    p[3] = _mm256_unpackhi_pd(hi02, hi13);
}

// Byte k (0..3) of each lane, as a double.
template <int k> inline __m256d ByteAsDouble(__m128i w)
{
    return _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(w, 8 * k), _mm_set1_epi32(255)));
}

// Byte b (0..11) of a tap row read as three words, as a double.
template <int b> inline __m256d TapAsDouble(const __m128i w[3]) { return ByteAsDouble<b % 4>(w[b / 4]); }

// The 4 bytes at base + offset of the four lanes, laid out for
// ByteOfWordAsDouble: in each 128-bit half the words of two lanes, then
// twice the high word of 2^52 (0x43300000).
inline __m256i WordsBeside2p52(const unsigned char* base, __m128i offsets)
{
    std::int32_t w[4];
    std::memcpy(&w[0], base + _mm_cvtsi128_si32(offsets), 4);
    std::memcpy(&w[1], base + _mm_extract_epi32(offsets, 1), 4);
    std::memcpy(&w[2], base + _mm_extract_epi32(offsets, 2), 4);
    std::memcpy(&w[3], base + _mm_extract_epi32(offsets, 3), 4);
    const __m128i high = _mm_set1_epi32(0x43300000);
    const __m128i lo = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(w[0]), _mm_cvtsi32_si128(w[1])), high);
    const __m128i hi = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(w[2]), _mm_cvtsi32_si128(w[3])), high);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Byte k (0..3) of each lane of WordsBeside2p52, as a double: the shuffle
// makes the double 2^52 + byte of each lane, and subtracting 2^52 leaves
// the byte exactly (an integer conversion would take two steps of the
// adder here).
template <int k> inline __m256d ByteOfWordAsDouble(__m256i w)
{
    const __m256i pick = _mm256_setr_epi8(k, -1, -1, -1, -1, -1, 10, 11, 4 + k, -1, -1, -1, -1, -1, 10, 11,  //
                                          k, -1, -1, -1, -1, -1, 10, 11, 4 + k, -1, -1, -1, -1, -1, 10, 11);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_shuffle_epi8(w, pick)), _mm256_set1_pd(4503599627370496.0));
}

// Lanes limited to 0..255, as four bytes.
inline void StoreFourBytes(unsigned char* d, __m128i n)
{
    const __m128i w = _mm_packs_epi32(n, n);
    const std::int32_t b = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
    std::memcpy(d, &b, 4);
}

// Four Rgb8 pixels from their components (each 0..255), 12 bytes.
inline void StoreFourPixels3(unsigned char* d, __m128i c0, __m128i c1, __m128i c2)
{
    const __m128i packed = _mm_or_si128(c0, _mm_or_si128(_mm_slli_epi32(c1, 8), _mm_slli_epi32(c2, 16)));
    alignas(16) std::int32_t a[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), packed);
    for (int k = 0; k < 3; ++k)
        std::memcpy(d + 3 * k, &a[k], 4);
    std::memcpy(d + 9, &a[3], 3);
}

inline __m128i Clamp255(__m128i n) { return _mm_min_epi32(_mm_max_epi32(n, _mm_setzero_si128()), _mm_set1_epi32(255)); }

// The lane operations of BicubicDoubleRows.h: four columns per vector.
struct Lanes
{
    using D = __m256d;
    using Taps = __m256i;
    using Columns = FourColumns;
    static constexpr int kLanes = 4;
    static D Set1(double v) { return _mm256_set1_pd(v); }
    static D Add(D a, D b) { return _mm256_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static std::int32_t FirstOffset(const Columns& c) { return _mm_cvtsi128_si32(c.offsets); }
    template <int kBytes> static Columns Next(DoubleRun& run) { return NextFour<kBytes>(run); }
    static Taps Words(const unsigned char* base, const Columns& c) { return WordsBeside2p52(base, c.offsets); }
    template <int b> static D TapAsDouble(const Taps w[3]) { return ByteOfWordAsDouble<b % 4>(w[b / 4]); }
    static void DoubleTaps(const unsigned char* base, const Columns& c, D p[4])
    {
        FourDoublesAcross(base, c.offsets, p);
    }
    static void Prefetch(const unsigned char* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }
    static void StoreDoubles(unsigned char* out, D v) { _mm256_storeu_pd(reinterpret_cast<double*>(out), v); }
    // The components s[0..kBytes) of four pixels, truncated and limited to
    // 0..255 (for Gray8 the packing limits).
    template <int kBytes> static void StoreRounded(unsigned char* out, const D s[3])
    {
        if (kBytes == 1)
            StoreFourBytes(out, _mm256_cvttpd_epi32(s[0]));
        else
            StoreFourPixels3(out, Clamp255(_mm256_cvttpd_epi32(s[0])), Clamp255(_mm256_cvttpd_epi32(s[1])),
                             Clamp255(_mm256_cvttpd_epi32(s[2])));
    }
};

}  // namespace avx2
}  // namespace bxpicbuf

#endif

// Row loops on 16-byte SSE2 vectors. Each does whole vectors from the start
// of the row and returns how many elements it did (FinishedRow, in
// ConvertRows.h, runs the plain loop on the rest). Internal linkage: each
// file that includes it keeps its own copy.
#ifndef BXPICBUF_CONVERT_SIMD_SSE2ROWS_H
#define BXPICBUF_CONVERT_SIMD_SSE2ROWS_H

#include "convert/PlainRows.h"

#include <emmintrin.h>

#include <cstdint>

namespace bxpicbuf {
namespace {

// Saturating byte addition is exactly min(a + b, 255). Sixteen elements are
// loaded from both rows before any is stored, as the plain loop reads each
// element before writing it.
inline std::int64_t PlusGray8Sse2(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    std::int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + x), _mm_adds_epu8(va, vb));
    }
    return x;
}

// b + a, two doubles at a time (addition is commutative bit for bit).
inline std::int64_t PlusGray64Sse2(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    std::int64_t x = 0;
    for (; x + 4 <= n; x += 4) {
        double* pa = reinterpret_cast<double*>(a + 8 * x);
        const double* pb = reinterpret_cast<const double*>(b + 8 * x);
        const __m128d a0 = _mm_loadu_pd(pa), a1 = _mm_loadu_pd(pa + 2);
        const __m128d b0 = _mm_loadu_pd(pb), b1 = _mm_loadu_pd(pb + 2);
        _mm_storeu_pd(pa, _mm_add_pd(b0, a0));
        _mm_storeu_pd(pa + 2, _mm_add_pd(b1, a1));
    }
    return x;
}

// Bytes widened to words and shifted left.
inline std::int64_t BytesToWordsSse2(unsigned char* out, const unsigned char* in, std::int64_t n, unsigned shift)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i lo = _mm_sll_epi16(_mm_unpacklo_epi8(v, zero), count);
        const __m128i hi = _mm_sll_epi16(_mm_unpackhi_epi8(v, zero), count);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), hi);
    }
    return i;
}

}  // namespace
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_SSE2ROWS_H

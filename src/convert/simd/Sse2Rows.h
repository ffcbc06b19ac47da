// Row loops on 16-byte SSE2 vectors, for the files compiled for SSE2 and for
// SSE4.1. Internal linkage: each such file keeps its own copy.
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
inline void PlusGray8Sse2(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    std::int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + x), _mm_adds_epu8(va, vb));
    }
    PlusGray8Plain(a + x, b + x, n - x);
}

// b + a, two doubles at a time (addition is commutative bit for bit).
inline void PlusGray64Sse2(unsigned char* a, const unsigned char* b, std::int64_t n)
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
    PlusGray64Plain(a + 8 * x, b + 8 * x, n - x);
}

// Bytes widened to words and shifted left.
inline void BytesToWordsSse2(unsigned char* out, const unsigned char* in, std::int64_t n, unsigned shift)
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
    BytesToWordsPlain(out + 2 * i, in + i, n - i, shift);
}

}  // namespace
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_SSE2ROWS_H

// The lane steps of the double-precision bilinear rows for AVX2, which
// BilinearAvx2.cpp (every run) and BilinearPairsAvx2.cpp (runs along one
// pair of source rows) share: each lane computes what the plain loop
// computes for its column, in the same order. Only files compiled for AVX2
// include this.
#ifndef BXPICBUF_RESAMPLE_BILINEARPAIRSAVX2_H
#define BXPICBUF_RESAMPLE_BILINEARPAIRSAVX2_H

#include "resample/ResampleRows.h"

#include <immintrin.h>

namespace bxpicbuf {
namespace avx2 {

// value = top * gy + bottom * fy, with top = p01 * fx + p00 * gx and
// bottom = p11 * fx + p10 * gx.
inline __m256d Blend(__m256d p00, __m256d p01, __m256d p10, __m256d p11, __m256d fx, __m256d gx, __m256d fy, __m256d gy)
{
    const __m256d top = _mm256_add_pd(_mm256_mul_pd(p01, fx), _mm256_mul_pd(p00, gx));
    const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(p11, fx), _mm256_mul_pd(p10, gx));
    return _mm256_add_pd(_mm256_mul_pd(top, gy), _mm256_mul_pd(bottom, fy));
}

// (int)(value + 0.5) per lane.
inline __m128i Rounded(__m256d value) { return _mm256_cvttpd_epi32(_mm256_add_pd(value, _mm256_set1_pd(0.5))); }

// One coordinate of four columns, limited (LimitPosition per lane: (v > 0 ?
// v : 0), then (low < hi ? low : hi)) and split into its integer part (as
// a double: the limited position is below 2^31, where truncation and the
// conversion to int agree) and fraction.
struct Split
{
    __m256d whole, fraction;
};
inline Split SplitPosition(__m256d p, __m256d hi)
{
    const __m256d limited = _mm256_min_pd(_mm256_max_pd(p, _mm256_setzero_pd()), hi);
    const __m256d whole = _mm256_round_pd(limited, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return Split{whole, _mm256_sub_pd(limited, whole)};
}

// The first columns of a run whose dSin is 0 (its v does not move), in
// chunks whose taps are turned into doubles once, as long as the chunks
// stay narrow enough; like a row, it leaves out, u, v and count at the next
// column (BilinearPairsAvx2.cpp).
void BilinearPairRunGray8(DoubleRun& run);
void BilinearPairRunRgb8(DoubleRun& run);

}  // namespace avx2
}  // namespace bxpicbuf

#endif

// The lane arithmetic that the double-precision bilinear rows for AVX2
// share (BilinearAvx2.cpp, BilinearRowPairAvx2.cpp): the interpolation of
// four columns, their rounding and the split of a position into index and
// fraction; the chains of positions come from ChainLanesAvx2.h. Only files
// compiled for AVX2 include this; its functions have internal linkage, so
// that no copy is shared with a file built for another instruction set.
#ifndef BXPICBUF_RESAMPLE_BILINEARLANESAVX2_H
#define BXPICBUF_RESAMPLE_BILINEARLANESAVX2_H

#include "resample/ExactSteps.h"
#include "resample/ResampleRows.h"
#include "resample/simd/ChainLanesAvx2.h"

#include <immintrin.h>

#include <cstdint>

namespace bxpicbuf {
namespace avx2 {
namespace {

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

}  // namespace

// The run along one row pair (dSin exactly 0), as long as its chunks of
// columns read few enough source pixels (BilinearRowPairAvx2.cpp); it leaves
// the run at the first column it did not do.
void RowPairRunGray8(DoubleRun& run);
void RowPairRunRgb8(DoubleRun& run);

}  // namespace avx2
}  // namespace bxpicbuf

#endif

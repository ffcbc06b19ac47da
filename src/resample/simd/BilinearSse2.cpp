// Vector loop of the double-precision Rgb8 bilinear kernel for SSE2: two
// columns per step, each lane computing what the plain loop computes for its
// column, in the same order. (For Gray8 two lanes gained nothing here.)
#include "resample/simd/SimdRows.h"

#include "resample/simd/DoubleLanesSse2.h"

namespace bxpicbuf {
namespace sse2 {
namespace {

// (int)(value + 0.5) of value = top * gy + bottom * fy, with
// top = p01 * fx + p00 * gx and bottom = p11 * fx + p10 * gx, per column.
void Interpolate(__m128d p00, __m128d p01, __m128d p10, __m128d p11, const TwoColumns& c, int n[2])
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d gx = _mm_sub_pd(one, c.fx);
    const __m128d gy = _mm_sub_pd(one, c.fy);
    const __m128d top = _mm_add_pd(_mm_mul_pd(p01, c.fx), _mm_mul_pd(p00, gx));
    const __m128d bottom = _mm_add_pd(_mm_mul_pd(p11, c.fx), _mm_mul_pd(p10, gx));
    const __m128d value = _mm_add_pd(_mm_mul_pd(top, gy), _mm_mul_pd(bottom, c.fy));
    alignas(16) std::int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), _mm_cvttpd_epi32(_mm_add_pd(value, _mm_set1_pd(0.5))));
    n[0] = v[0];
    n[1] = v[1];
}

}  // namespace

void BilinearDoubleRowRgb8(DoubleRun& run)
{
    const unsigned char* const top = run.src;
    const unsigned char* const bottom = run.src + run.srcStep;
    while (run.count >= 2) {
        const TwoColumns c = NextTwo<3>(run);
        // Bytes 0-3 and 2-5 of each row's two pixels.
        const std::int32_t o2[2] = {c.offsets[0] + 2, c.offsets[1] + 2};
        const __m128i t0 = Words(top, c.offsets), t1 = Words(top, o2);
        const __m128i b0 = Words(bottom, c.offsets), b1 = Words(bottom, o2);
        int n[3][2];
        Interpolate(ByteAsDouble<0>(t0), ByteAsDouble<3>(t0), ByteAsDouble<0>(b0), ByteAsDouble<3>(b0), c, n[0]);
        Interpolate(ByteAsDouble<1>(t0), ByteAsDouble<2>(t1), ByteAsDouble<1>(b0), ByteAsDouble<2>(b1), c, n[1]);
        Interpolate(ByteAsDouble<2>(t0), ByteAsDouble<3>(t1), ByteAsDouble<2>(b0), ByteAsDouble<3>(b1), c, n[2]);
        for (int k = 0; k < 2; ++k)
            for (int b = 0; b < 3; ++b)
                run.out[k * 3 + b] = static_cast<unsigned char>(n[b][k]);
        run.out += 6;
    }
}

}  // namespace sse2
}  // namespace bxpicbuf

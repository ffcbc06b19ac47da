// Vector loops of the double-precision bicubic kernels for AVX2 (the file
// gets -mavx2, never FMA): four columns per step, each lane computing what
// the plain loop computes for its column, in the same order.
#include "resample/simd/SimdRows.h"

#include "resample/simd/DoubleLanesAvx2.h"

namespace bxpicbuf {
namespace avx2 {
namespace {

// The four weights for fractions t, each twice the kernel's value.
void Weights(__m256d t, __m256d w[4])
{
    const __m256d t2 = _mm256_mul_pd(t, t);
    const __m256d t3 = _mm256_mul_pd(t2, t);
    const __m256d two = _mm256_set1_pd(2.0), three = _mm256_set1_pd(3.0);
    w[0] = _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(two, t2), t3), t);
    w[1] = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(three, t3), _mm256_mul_pd(_mm256_set1_pd(5.0), t2)), two);
    w[2] = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(4.0), t2), _mm256_mul_pd(three, t3)), t);
    w[3] = _mm256_sub_pd(t3, t2);
}

// ((p1 * w1 + p0 * w0) + p2 * w2) + p3 * w3
__m256d Sum4(__m256d p0, __m256d p1, __m256d p2, __m256d p3, const __m256d w[4])
{
    const __m256d s = _mm256_add_pd(_mm256_mul_pd(p1, w[1]), _mm256_mul_pd(p0, w[0]));
    return _mm256_add_pd(_mm256_add_pd(s, _mm256_mul_pd(p2, w[2])), _mm256_mul_pd(p3, w[3]));
}

// One component: n = (int)(s * 0.25 + 0.5), not yet limited.
template <int c, int kBytes>
__m128i Component(const __m128i (&rows)[4][3], const __m256d wx[4], const __m256d wy[4])
{
    __m256d r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = Sum4(TapAsDouble<c>(rows[i]), TapAsDouble<kBytes + c>(rows[i]), TapAsDouble<2 * kBytes + c>(rows[i]),
                    TapAsDouble<3 * kBytes + c>(rows[i]), wx);
    const __m256d s = Sum4(r[0], r[1], r[2], r[3], wy);
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(s, _mm256_set1_pd(0.25)), _mm256_set1_pd(0.5)));
}

template <int kBytes>
void Row(DoubleRun& run)
{
    while (run.count >= 4) {
        const FourColumns c = NextFour<kBytes>(run);
        __m256d wx[4], wy[4];
        Weights(c.fx, wx);
        Weights(c.fy, wy);
        __m128i rows[4][3];
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < kBytes; ++k)
                rows[i][k] = Words(run.src + static_cast<std::ptrdiff_t>(i) * run.srcStep + 4 * k, c.offsets);
        if (kBytes == 1) {
            StoreFourBytes(run.out, Component<0, 1>(rows, wx, wy));  // the packing limits to 0..255
        } else {
            StoreFourPixels3(run.out, Clamp255(Component<0, 3>(rows, wx, wy)), Clamp255(Component<1, 3>(rows, wx, wy)),
                             Clamp255(Component<2, 3>(rows, wx, wy)));
        }
        run.out += 4 * kBytes;
    }
}

// Gray64: the taps are doubles, loaded into the four lanes per tap; the
// stored value is s * 0.25.
void RowGray64(DoubleRun& run)
{
    while (run.count >= 4) {
        const FourColumns c = NextFour<8>(run);
        __m256d wx[4], wy[4];
        Weights(c.fx, wx);
        Weights(c.fy, wy);
        alignas(16) std::int32_t o[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(o), c.offsets);
        __m256d r[4];
        for (int i = 0; i < 4; ++i) {
            const unsigned char* row = run.src + static_cast<std::ptrdiff_t>(i) * run.srcStep;
            __m256d p[4];
            for (int k = 0; k < 4; ++k)
                p[k] = Doubles(row + 8 * k, o);
            r[i] = Sum4(p[0], p[1], p[2], p[3], wx);
        }
        _mm256_storeu_pd(reinterpret_cast<double*>(run.out),
                         _mm256_mul_pd(Sum4(r[0], r[1], r[2], r[3], wy), _mm256_set1_pd(0.25)));
        run.out += 32;
    }
}

}  // namespace

void BicubicDoubleRowGray64(DoubleRun& run) { RowGray64(run); }
void BicubicDoubleRowGray8(DoubleRun& run) { Row<1>(run); }
void BicubicDoubleRowRgb8(DoubleRun& run) { Row<3>(run); }

}  // namespace avx2
}  // namespace bxpicbuf

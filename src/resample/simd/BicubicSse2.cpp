// Vector loops of the double-precision bicubic kernels for SSE2: two
// columns per step, each lane computing what the plain loop computes for its
// column, in the same order.
#include "resample/simd/SimdRows.h"

#include "resample/simd/DoubleLanesSse2.h"

namespace bxpicbuf {
namespace sse2 {
namespace {

// Weights of the four taps for fractions t, twice the kernel's value so that the coefficients are
// whole numbers. They add up to 2: t = 0.5 gives -0.125, 1.125, 1.125, -0.125. Weighting in x and
// then in y therefore scales a sample by 4, which the callers undo with 0.25.
void Weights(__m128d t, __m128d w[4])
{
    const __m128d t2 = _mm_mul_pd(t, t);
    const __m128d t3 = _mm_mul_pd(t2, t);
    const __m128d two = _mm_set1_pd(2.0), three = _mm_set1_pd(3.0);
    w[0] = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(two, t2), t3), t);
    w[1] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(three, t3), _mm_mul_pd(_mm_set1_pd(5.0), t2)), two);
    w[2] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(4.0), t2), _mm_mul_pd(three, t3)), t);
    w[3] = _mm_sub_pd(t3, t2);
}

// ((p1 * w1 + p0 * w0) + p2 * w2) + p3 * w3
__m128d Sum4(__m128d p0, __m128d p1, __m128d p2, __m128d p3, const __m128d w[4])
{
    // The order of the additions is part of the result: doubles round after each one, so
    // regrouping could change the last bits against the plain loop.
    const __m128d s = _mm_add_pd(_mm_mul_pd(p1, w[1]), _mm_mul_pd(p0, w[0]));
    return _mm_add_pd(_mm_add_pd(s, _mm_mul_pd(p2, w[2])), _mm_mul_pd(p3, w[3]));
}

// One component, (int)(s * 0.25 + 0.5) limited to 0..255, per column.
template <int c, int kBytes>
void Component(const __m128i (&rows)[4][3], const __m128d wx[4], const __m128d wy[4], int n[2])
{
    __m128d r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = Sum4(TapAsDouble<c>(rows[i]), TapAsDouble<kBytes + c>(rows[i]), TapAsDouble<2 * kBytes + c>(rows[i]),
                    TapAsDouble<3 * kBytes + c>(rows[i]), wx);
    const __m128d s = Sum4(r[0], r[1], r[2], r[3], wy);
    alignas(16) std::int32_t v[4];
    // The conversion truncates, so adding 0.5 first rounds: s = 1020 gives 255.5, stored as 255.
    // It fills only v[0] and v[1]; the upper two lanes are zero.
    _mm_store_si128(reinterpret_cast<__m128i*>(v),
                    _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(s, _mm_set1_pd(0.25)), _mm_set1_pd(0.5))));
    // The outer weights are negative between taps, so a sharp edge can overshoot either end;
    // without the limit the cast to a byte in Row would wrap.
    for (int k = 0; k < 2; ++k)
        n[k] = v[k] > 255 ? 255 : (v[k] < 0 ? 0 : v[k]);
}

template <int kBytes>
void Row(DoubleRun& run)
{
    // An odd last column stays in run.count for the caller. The loop itself moves only run.out;
    // positions and count advance in NextTwo.
    while (run.count >= 2) {
        const TwoColumns c = NextTwo<kBytes>(run);
        __m128d wx[4], wy[4];
        Weights(c.fx, wx);
        Weights(c.fy, wy);
        __m128i rows[4][3];
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < kBytes; ++k)
                rows[i][k] = Words(run.src + static_cast<std::ptrdiff_t>(i) * run.srcStep + 4 * k, c.offsets);
        int n[3][2];
        Component<0, kBytes>(rows, wx, wy, n[0]);
        // For Gray8 n[1] and n[2] stay unset, and the store below reads only the first kBytes
        // entries.
        if (kBytes == 3) {
            Component<1, kBytes>(rows, wx, wy, n[1]);
            Component<2, kBytes>(rows, wx, wy, n[2]);
        }
        // n is held by component, the output by pixel: for Rgb8, n[2][1] goes to out[5].
        for (int k = 0; k < 2; ++k)
            for (int b = 0; b < kBytes; ++b)
                run.out[k * kBytes + b] = static_cast<unsigned char>(n[b][k]);
        run.out += 2 * kBytes;
    }
}

void RowGray64(DoubleRun& run)
{
    while (run.count >= 2) {
        const TwoColumns c = NextTwo<8>(run);
        __m128d wx[4], wy[4];
        Weights(c.fx, wx);
        Weights(c.fy, wy);
        __m128d r[4];
        for (int i = 0; i < 4; ++i) {
            const unsigned char* row = run.src + static_cast<std::ptrdiff_t>(i) * run.srcStep;
            __m128d p[4];
            for (int k = 0; k < 4; ++k) {
                double d0, d1;
                std::memcpy(&d0, row + 8 * k + c.offsets[0], 8);
                std::memcpy(&d1, row + 8 * k + c.offsets[1], 8);
                // _mm_set_pd takes the upper lane first, so column 0 lands in lane 0 and is stored
                // first.
                p[k] = _mm_set_pd(d1, d0);
            }
            r[i] = Sum4(p[0], p[1], p[2], p[3], wx);
        }
        // Neither rounded nor limited, so overshoot stays in the Gray64 result.
        _mm_storeu_pd(reinterpret_cast<double*>(run.out), _mm_mul_pd(Sum4(r[0], r[1], r[2], r[3], wy), _mm_set1_pd(0.25)));
        run.out += 16;
    }
}

}  // namespace

void BicubicDoubleRowGray8(DoubleRun& run) { Row<1>(run); }
void BicubicDoubleRowRgb8(DoubleRun& run) { Row<3>(run); }
void BicubicDoubleRowGray64(DoubleRun& run) { RowGray64(run); }

}  // namespace sse2
}  // namespace bxpicbuf

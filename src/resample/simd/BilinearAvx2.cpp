// Vector loops of the double-precision bilinear kernels for AVX2 (the file
// gets -mavx2, never FMA): four columns per step, each lane computing what
// the plain loop computes for its column, in the same order.
#include "resample/simd/FastRows.h"

#ifdef BXPICBUF_RESAMPLE_X86
#include "resample/simd/DoubleLanesAvx2.h"

namespace bxpicbuf {
namespace avx2 {
namespace {

// Per lane the two bytes at top + offset in the low half and the two at
// top + stride + offset in the high half, read one by one.
__m128i Pairs(const unsigned char* top, std::ptrdiff_t stride, __m128i offsets)
{
    alignas(16) std::int32_t o[4];
    alignas(16) std::int32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), offsets);
    for (int k = 0; k < 4; ++k) {
        std::uint16_t lo, hi;
        std::memcpy(&lo, top + o[k], 2);
        std::memcpy(&hi, top + stride + o[k], 2);
        const std::uint32_t both = lo | static_cast<std::uint32_t>(hi) << 16;
        std::memcpy(&w[k], &both, 4);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(w));
}

// (int)(value + 0.5) of value = top * gy + bottom * fy, with
// top = p01 * fx + p00 * gx and bottom = p11 * fx + p10 * gx.
__m128i Interpolate(__m256d p00, __m256d p01, __m256d p10, __m256d p11, const FourColumns& c)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d gx = _mm256_sub_pd(one, c.fx);
    const __m256d gy = _mm256_sub_pd(one, c.fy);
    const __m256d top = _mm256_add_pd(_mm256_mul_pd(p01, c.fx), _mm256_mul_pd(p00, gx));
    const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(p11, c.fx), _mm256_mul_pd(p10, gx));
    const __m256d value = _mm256_add_pd(_mm256_mul_pd(top, gy), _mm256_mul_pd(bottom, c.fy));
    return _mm256_cvttpd_epi32(_mm256_add_pd(value, _mm256_set1_pd(0.5)));
}

template <int kBytes>
void Row(DoubleRun& run)
{
    const unsigned char* const top = run.src;
    const unsigned char* const bottom = run.src + run.srcStep;
    while (run.count >= 4) {
        const FourColumns c = NextFour<kBytes>(run);
        if (kBytes == 1) {
            const __m128i p = Pairs(top, run.srcStep, c.offsets);
            StoreFourBytes(run.out, Interpolate(ByteAsDouble<0>(p), ByteAsDouble<1>(p), ByteAsDouble<2>(p),
                                                ByteAsDouble<3>(p), c));
        } else {
            // Bytes 0-3 and 2-5 of each row's two pixels.
            const __m128i t0 = Words(top, c.offsets), t1 = Words(top + 2, c.offsets);
            const __m128i b0 = Words(bottom, c.offsets), b1 = Words(bottom + 2, c.offsets);
            StoreFourPixels3(run.out,
                             Interpolate(ByteAsDouble<0>(t0), ByteAsDouble<3>(t0), ByteAsDouble<0>(b0),
                                         ByteAsDouble<3>(b0), c),
                             Interpolate(ByteAsDouble<1>(t0), ByteAsDouble<2>(t1), ByteAsDouble<1>(b0),
                                         ByteAsDouble<2>(b1), c),
                             Interpolate(ByteAsDouble<2>(t0), ByteAsDouble<3>(t1), ByteAsDouble<2>(b0),
                                         ByteAsDouble<3>(b1), c));
        }
        run.out += 4 * kBytes;
    }
}

}  // namespace

void BilinearDoubleRowGray8(DoubleRun& run) { Row<1>(run); }
void BilinearDoubleRowRgb8(DoubleRun& run) { Row<3>(run); }

}  // namespace avx2
}  // namespace bxpicbuf
#endif

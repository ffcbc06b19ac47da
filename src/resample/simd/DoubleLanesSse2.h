// Two columns of a double-precision run in the lanes of SSE2 vectors, for
// the vector loops of the double kernels. The positions are stepped one
// addition per column, exactly as the plain loop steps them; the limits and
// the split into index and fraction are the plain loop's operations, lane by
// lane. Only files compiled for SSE2 include this.
#ifndef BXPICBUF_RESAMPLE_DOUBLELANESSSE2_H
#define BXPICBUF_RESAMPLE_DOUBLELANESSSE2_H

#include "resample/ResampleRows.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace sse2 {

struct TwoColumns
{
    __m128d fx, fy;
    std::int32_t offsets[2];  // byte offsets of the first taps
};

template <int kBytes> inline TwoColumns NextTwo(DoubleRun& run)
{
    const double u0 = run.u, u1 = u0 + run.dCos;
    const double v0 = run.v, v1 = v0 + run.dSin;
    run.u = u1 + run.dCos;
    run.v = v1 + run.dSin;
    run.count -= 2;
    // LimitPosition per lane: (v > 0 ? v : 0), then (low < hi ? low : hi).
    const __m128d zero = _mm_setzero_pd();
    const __m128d ul = _mm_min_pd(_mm_max_pd(_mm_set_pd(u1, u0), zero), _mm_set1_pd(run.uHi));
    const __m128d vl = _mm_min_pd(_mm_max_pd(_mm_set_pd(v1, v0), zero), _mm_set1_pd(run.vHi));
    const __m128i ix = _mm_cvttpd_epi32(ul);
    const __m128i iy = _mm_cvttpd_epi32(vl);
    TwoColumns c;
    c.fx = _mm_sub_pd(ul, _mm_cvtepi32_pd(ix));
    c.fy = _mm_sub_pd(vl, _mm_cvtepi32_pd(iy));
    alignas(16) std::int32_t x[4];
    alignas(16) std::int32_t y[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(y), iy);
    for (int k = 0; k < 2; ++k)
        // Fits: the caller checked the source's reach.
        c.offsets[k] = y[k] * run.srcStep + x[k] * kBytes - run.origin;
    return c;
}

// The 4 bytes at base + offset in the two low lanes.
inline __m128i Words(const unsigned char* base, const std::int32_t o[2])
{
    std::int32_t w[2];
    std::memcpy(&w[0], base + o[0], 4);
    std::memcpy(&w[1], base + o[1], 4);
    return _mm_set_epi32(0, 0, w[1], w[0]);
}

template <int k> inline __m128d ByteAsDouble(__m128i w)
{
    return _mm_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(w, 8 * k), _mm_set1_epi32(255)));
}

template <int b> inline __m128d TapAsDouble(const __m128i w[3]) { return ByteAsDouble<b % 4>(w[b / 4]); }

// The lane operations of BicubicDoubleRows.h: two columns per vector.
struct Lanes
{
    using D = __m128d;
    using Taps = __m128i;
    using Columns = TwoColumns;
    static constexpr int kLanes = 2;
    static D Set1(double v) { return _mm_set1_pd(v); }
    static D Add(D a, D b) { return _mm_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
    static std::int32_t FirstOffset(const Columns& c) { return c.offsets[0]; }
    template <int kBytes> static Columns Next(DoubleRun& run) { return NextTwo<kBytes>(run); }
    static Taps Words(const unsigned char* base, const Columns& c) { return sse2::Words(base, c.offsets); }
    template <int b> static D TapAsDouble(const Taps w[3]) { return sse2::TapAsDouble<b>(w); }
    // The four doubles at base + offset of each lane, turned so that p[k]
    // holds tap k of both lanes.
    static void DoubleTaps(const unsigned char* base, const Columns& c, D p[4])
    {
        for (int h = 0; h < 2; ++h) {
            const __m128d a = _mm_loadu_pd(reinterpret_cast<const double*>(base + c.offsets[0] + 16 * h));
            const __m128d b = _mm_loadu_pd(reinterpret_cast<const double*>(base + c.offsets[1] + 16 * h));
            p[2 * h] = _mm_unpacklo_pd(a, b);
            p[2 * h + 1] = _mm_unpackhi_pd(a, b);
        }
    }
    static void Prefetch(const unsigned char* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }
    static void StoreDoubles(unsigned char* out, D v) { _mm_storeu_pd(reinterpret_cast<double*>(out), v); }
    // The components s[0..kBytes) of two pixels, truncated and limited to
    // 0..255.
    template <int kBytes> static void StoreRounded(unsigned char* out, const D s[3])
    {
        for (int b = 0; b < kBytes; ++b) {
            alignas(16) std::int32_t v[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(v), _mm_cvttpd_epi32(s[b]));
            for (int k = 0; k < 2; ++k)
                out[k * kBytes + b] = static_cast<unsigned char>(v[k] > 255 ? 255 : (v[k] < 0 ? 0 : v[k]));
        }
    }
};

}  // namespace sse2
}  // namespace bxpicbuf

#endif

// 16.16 fixed point for the fast resampling kernels: the conversion of a
// double, the stepped positions, the index limits that keep every tap inside
// the source, and the row loop that the three fast methods share.
//
// Positions are held in 64 bits. Wherever the 32-bit value of a position
// would not overflow, the 64-bit value is the same number, so integer part
// (arithmetic shift by 16) and fraction (low 16 bits) are unchanged; where it
// would overflow (the step after the last column of a 32768-pixel source, or
// the far end of a hostile map's span) the 64-bit form stays defined.
#ifndef BXPICBUF_FIXEDPOINT_H
#define BXPICBUF_FIXEDPOINT_H

#include "BxPicBufAPI.h"
#include "resample/ResampleCommon.h"
#include "resample/RowSpan.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace bxpicbuf {

// Sources up to this many columns and rows fit the 16.16 form; larger ones
// are handed to the double-precision kernel of the same method.
constexpr int kFixedMaxSourceSize = 32768;

inline bool FitsFixedPoint(const SBxPicBuf& src)
{
    return src.nWidth <= kFixedMaxSourceSize && src.nHeight <= kFixedMaxSourceSize;
}

// v * 65536 + 0.5 truncated toward zero. A value whose result lies beyond the
// int range saturates to INT32_MIN or INT32_MAX, and NaN gives 0, so hostile
// maps (huge, infinite or NaN steps and positions) convert without undefined
// behaviour.
inline std::int32_t ToFixed16(double v) { return TruncToIntSaturated(v * 65536.0 + 0.5); }

// The four Catmull-Rom tap weights for a Q15 fraction t (0..32767), in units
// of 1/65536. They sum to exactly 65536.
inline void CubicWeightsQ16(int t, int w[4])
{
    const int t2 = (t * t + 16384) >> 15;
    const int t3 = (t2 * t + 16384) >> 15;
    w[0] = 2 * t2 - t3 - t;
    w[1] = 3 * t3 - 5 * t2 + 65536;
    w[2] = 4 * t2 - 3 * t3 + t;
    w[3] = t3 - t2;
}

// Where a span's indices are limited to the source. Ordinary kernels limit
// only the spans whose indices could leave the source (long spans, where the
// rounded step runs ahead of the double position, and hostile maps); the
// other setting limits every span, which gives the same bytes and lets tests
// compare the two loops.
enum class IndexLimit { kWhereNeeded, kEverywhere };

// One span of one destination row, ready for a sampling loop.
struct FastSpan
{
    unsigned char* pDst;          // destination pixel of the span's first column
    std::int64_t nCount;          // columns to sample, at least 1
    std::int64_t u, v;            // 16.16 position of the first column
    std::int64_t stepX, stepY;    // 16.16 steps per column
    const unsigned char* pSrc;    // source pixel (0, 0)
    std::ptrdiff_t srcStride;     // bytes from one source row to the next
    std::int64_t maxX, maxY;      // largest first-tap column and row
};

// The integer part of a position, limited to 0..maxIndex when kLimit is set.
template <bool kLimit>
inline std::ptrdiff_t FixedIndex(std::int64_t pos, std::int64_t maxIndex)
{
    std::int64_t i = pos >> 16;
    if (kLimit)
        i = i < 0 ? 0 : (i > maxIndex ? maxIndex : i);
    return static_cast<std::ptrdiff_t>(i);
}

// True when every column of the span has its first-tap index in 0..max in
// both coordinates. Positions are linear in the column, so the two ends
// decide; the far end is formed in 64 bits (|count * step| < 2^62).
inline bool SpanStaysInside(const FastSpan& s)
{
    const auto inside = [](std::int64_t start, std::int64_t step, std::int64_t count, std::int64_t maxIndex) {
        const std::int64_t a = start >> 16;
        const std::int64_t b = (start + (count - 1) * step) >> 16;
        return a >= 0 && b >= 0 && a <= maxIndex && b <= maxIndex;
    };
    return inside(s.u, s.stepX, s.nCount, s.maxX) && inside(s.v, s.stepY, s.nCount, s.maxY);
}

// The row loop of the fast kernels. Per row, in double: the row-span clipping
// with the method's margin, the advance of the row start, and the start of
// the row or span minus the method's shift, which is converted to 16.16.
// `taps` is the width of the method's neighbourhood (1, 2 or 4), which bounds
// the first-tap index at W - taps and H - taps. sample(span, limit) samples
// one span; limit is std::true_type when its indices must be limited.
template <class Sampler>
void RunFastRows(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, double margin, double shift,
                 int taps, int bytesPerPixel, IndexLimit limit, Sampler&& sample)
{
    FastSpan span{};
    span.stepX = ToFixed16(map.dCos);
    span.stepY = ToFixed16(map.dSin);
    span.pSrc = src.pData;
    span.srcStride = src.nStride;
    span.maxX = static_cast<std::int64_t>(src.nWidth) - taps;
    span.maxY = static_cast<std::int64_t>(src.nHeight) - taps;
    ForEachClippedRun(dst, src, map, margin, shift, [&](int j, int first, int end, double u, double v) {
        span.u = ToFixed16(u);
        span.v = ToFixed16(v);
        span.nCount = static_cast<std::int64_t>(end) - first;
        span.pDst = RowPtr(dst, j, dst.nStride) + static_cast<std::ptrdiff_t>(first) * bytesPerPixel;
        if (limit == IndexLimit::kEverywhere || !SpanStaysInside(span))
            sample(static_cast<const FastSpan&>(span), std::true_type{});
        else
            sample(static_cast<const FastSpan&>(span), std::false_type{});
    });
}

// The fast kernels with the choice of index limiting made explicit (the
// forms in Kernels.h use IndexLimit::kWhereNeeded).
void NearestFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit);
void NearestFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit);
void BilinearFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit);
void BilinearFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit);
void BicubicFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit);
void BicubicFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit);

}  // namespace bxpicbuf

#endif  // BXPICBUF_FIXEDPOINT_H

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
#include "core/CpuFeatures.h"
#include "resample/Kernels.h"
#include "resample/ResampleCommon.h"
#include "resample/ResampleRows.h"
#include "resample/RowSpan.h"
#include "resample/TileCopy.h"
#include "resample/Tiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace bxpicbuf {

// 16.16 fixed point: the bits of the fraction, one whole unit, the half unit
// added before a shift to round, and the mask of the fraction.
constexpr int kFixedShift = 16;
constexpr int kFixedOne = 1 << kFixedShift;
constexpr int kFixedHalf = kFixedOne / 2;
constexpr int kFixedFraction = kFixedOne - 1;

// The Q15 fractions of the bicubic weights: their bits, the half unit and
// the mask.
constexpr int kQ15Shift = 15;
constexpr int kQ15Half = 1 << (kQ15Shift - 1);
constexpr int kQ15Fraction = (1 << kQ15Shift) - 1;

// Sources up to this many columns and rows fit the 16.16 form; larger ones
// are handed to the double-precision kernel of the same method.
constexpr int kFixedMaxSourceSize = 32768;

inline bool FitsFixedPoint(const KernelSource& src)
{
    return src.width <= kFixedMaxSourceSize && src.height <= kFixedMaxSourceSize;
}

// v * 65536 + 0.5 truncated toward zero. A value whose result lies beyond the
// int range saturates to INT32_MIN or INT32_MAX, and NaN gives 0, so hostile
// maps (huge, infinite or NaN steps and positions) convert without undefined
// behaviour.
inline std::int32_t ToFixed16(double v) { return TruncToIntSaturated(v * static_cast<double>(kFixedOne) + 0.5); }

// The four Catmull-Rom tap weights for a Q15 fraction t (0..32767), in units
// of 1/65536. They sum to exactly 65536.
inline void CubicWeightsQ16(int t, int w[4])
{
    const int t2 = (t * t + kQ15Half) >> kQ15Shift;
    const int t3 = (t2 * t + kQ15Half) >> kQ15Shift;
    w[0] = 2 * t2 - t3 - t;
    w[1] = 3 * t3 - 5 * t2 + kFixedOne;
    w[2] = 4 * t2 - 3 * t3 + t;
    w[3] = t3 - t2;
}

// The integer part of a position, limited to 0..maxIndex when kLimit is set.
template <bool kLimit> inline std::ptrdiff_t FixedIndex(std::int64_t pos, std::int64_t maxIndex)
{
    std::int64_t i = pos >> kFixedShift;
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
        const std::int64_t a = start >> kFixedShift;
        const std::int64_t b = (start + (count - 1) * step) >> kFixedShift;
        return a >= 0 && b >= 0 && a <= maxIndex && b <= maxIndex;
    };
    return inside(s.u, s.stepX, s.nCount, s.maxX) && inside(s.v, s.stepY, s.nCount, s.maxY);
}

// A row of the fast kernels between the tiles of its band: its whole span,
// its first column, and whether its indices are limited.
struct FastRowState
{
    FastSpan whole;
    int first;
    bool limited;
};

// The row of destination row j, columns first..end-1, whose span starts at
// start: 16.16 positions from the span's first column, converted, on by
// start.done steps (an exact integer product), and moved from the whole
// source's pixels to the window's by whole pixels (the window's corner in
// 16.16, so every fraction stays as it is). The call's steps, source and
// limits come from span. Its indices are limited everywhere under
// kEverywhere, else where they could leave the source.
template <int kBytes>
FastRowState StartFastRow(const SBxPicBuf& dst, const FastSpan& span, IndexLimit limit, int j, int first, int end,
                          const RunStart& start, std::int64_t cornerU, std::int64_t cornerV)
{
    FastRowState row{span, first, false};
    FastSpan& s = row.whole;
    s.u = ToFixed16(start.u) + start.done * span.stepX - cornerU;
    s.v = ToFixed16(start.v) + start.done * span.stepY - cornerV;
    s.nCount = static_cast<std::int64_t>(end) - first;
    s.pDst = PixelPtr(dst, first, j, kBytes, 1);
    row.limited = limit == IndexLimit::kEverywhere || !SpanStaysInside(s);
    return row;
}

// Columns from..to-1 of a row as a span of their own: the position that the
// single steps from the row's start reach there (an exact integer product).
template <int kBytes> FastSpan FastPiece(const FastRowState& row, int from, int to)
{
    const FastSpan& whole = row.whole;
    const std::int64_t done = static_cast<std::int64_t>(from) - row.first;
    FastSpan part = whole;
    part.nCount = static_cast<std::int64_t>(to) - from;
    part.u = whole.u + done * whole.stepX;
    part.v = whole.v + done * whole.stepY;
    part.pDst = whole.pDst + done * kBytes;
    return part;
}

// Samples span s: its first columns through vectorRow (when given, and only
// where the indices are not limited), the others through pixel.
template <bool kLimit, int kBytes, class Pixel>
inline void SampleFastSpan(const FastSpan& s, FastRowFn vectorRow, Pixel& pixel)
{
    const std::int64_t done = !kLimit && vectorRow != nullptr ? vectorRow(s) : 0;
    unsigned char* out = s.pDst + done * kBytes;
    std::int64_t u = s.u + done * s.stepX;
    std::int64_t v = s.v + done * s.stepY;
    for (std::int64_t n = s.nCount - done; n > 0; --n) {
        pixel(out, s.pSrc + FixedIndex<kLimit>(v, s.maxY) * s.srcStride + FixedIndex<kLimit>(u, s.maxX) * kBytes, u, v,
              s.srcStride);
        out += kBytes;
        u += s.stepX;
        v += s.stepY;
    }
}

// The first-tap columns and rows x0..x1, y0..y1 that a tile's pieces read
// (x1 < 0: none).
struct TapBox
{
    std::int64_t x0, x1, y0, y1;
};

// The box of the first taps of the unlimited pieces of a tile that stops at
// column stop. The indices of a piece grow or shrink steadily, so its ends
// bound them.
inline TapBox FastTileTaps(const TileRow<FastRowState>* rows, int count, int stop)
{
    TapBox box{INT64_MAX, -1, INT64_MAX, -1};
    for (int r = 0; r < count; ++r) {
        const TileRow<FastRowState>& row = rows[r];
        const int to = row.PieceEnd(stop);
        if (row.state.limited || row.next >= to)
            continue;
        const FastSpan& w = row.state.whole;
        const std::int64_t a = row.next - row.state.first, b = to - 1 - row.state.first;
        const std::int64_t ua = (w.u + a * w.stepX) >> kFixedShift, ub = (w.u + b * w.stepX) >> kFixedShift;
        const std::int64_t va = (w.v + a * w.stepY) >> kFixedShift, vb = (w.v + b * w.stepY) >> kFixedShift;
        box.x0 = std::min(box.x0, std::min(ua, ub));
        box.x1 = std::max(box.x1, std::max(ua, ub));
        box.y0 = std::min(box.y0, std::min(va, vb));
        box.y1 = std::max(box.y1, std::max(va, vb));
    }
    return box;
}

// The two parts of the fast kernels' tile walk (TileWalker): each piece
// sampled, from the tile's copy when it holds one, and before each tile its
// copy made.
template <class Copy, int kBytes, class Pixel> class FastTiles
{
public:
    // For the call's steps, source and limits in span and the method's
    // neighbourhood of taps, walked in tiles of shape, through copies or not.
    FastTiles(const FastSpan& span, int taps, FastRowFn vectorRow, Pixel& pixel, TileShape shape, bool copies)
        : span_(span), taps_(taps), vectorRow_(vectorRow), pixel_(pixel), shape_(shape), copies_(copies),
          leastRows_(TileCopyLeastRows())
    {}

    // Columns from..to-1 of a row; limited rows read the source itself.
    void Piece(FastRowState& row, int from, int to)
    {
        FastSpan part = FastPiece<kBytes>(row, from, to);
        if (row.limited) {
            SampleFastSpan<true, kBytes>(part, vectorRow_, pixel_);
            return;
        }
        if (copy_.Holds()) {
            copy_.AskAhead();
            copy_.Rebase(part, kBytes);
        }
        SampleFastSpan<false, kBytes>(part, vectorRow_, pixel_);
    }

    // Before each tile: the box of the first taps of its unlimited pieces,
    // widened by the taps and what a vector row reads past them, copied when
    // it lies in the source and fits; then the next tile's box asked for.
    void Begin(const TileRow<FastRowState>* rows, int count, int stop)
    {
        copy_.Clear();
        if (!copies_ || count < leastRows_)
            return;
        const TapBox box = FastTileTaps(rows, count, stop);
        if (box.x1 >= 0 && copy_.Fill(span_.pSrc, span_.srcStride, span_.srcReach, box.x0 * kBytes,
                                      (box.x1 + taps_) * kBytes + TileCopy::kReadSlack, box.y0, box.y1 + taps_ - 1))
            copy_.PlanAhead(((shape_.columns * span_.stepX) >> kFixedShift) * kBytes,
                            (shape_.columns * span_.stepY) >> kFixedShift, count);
    }

private:
    const FastSpan& span_;  // the call's steps, source and limits
    int taps_;              // the width of the method's neighbourhood
    FastRowFn vectorRow_;
    Pixel& pixel_;
    TileShape shape_;
    bool copies_;  // whether the call reads through copies
    int leastRows_;
    // TileCopy or NoTileCopy: the copy lies in the frame of the loop that
    // holds this.
    Copy copy_;
};

// The row loop of the fast kernels. Per row, in double: the row-span clipping
// with the method's margin, the advance of the row start, and the start of
// the row or span minus the method's shift, which is converted to 16.16.
// The method's taps (1, 2 or 4), the width of its neighbourhood, bound
// the first-tap index at W - taps and H - taps. Each piece of a span goes
// first to vectorRow (when given, and when its indices need no limits), and
// its remaining columns to pixel(out, in, u, v, srcStride): out the
// destination pixel, in the source pixel of its first tap, (u, v) its 16.16
// position, from which the pixel takes its fractions.
// The spans are walked in the tiles of TileFor and so handed over in pieces;
// a piece starts at the position that the single steps from the span's start
// reach (an exact integer product), so every column gets the position and
// the bytes it would get in one piece.
// The loop itself, with the copy type Copy (TileCopy or NoTileCopy) in its
// frame; copies tells whether it reads through it. RunFastRows picks the one
// whose frame fits the call.
template <class Copy, int kBytes, class Pixel>
BXPICBUF_OWN_FRAME void RunFastRowsWith(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src,
                                        const CBxPicMap& map, const MethodTerms& terms, IndexLimit limit,
                                        FastRowFn vectorRow, const FastSpan& span, bool copies, Pixel& pixel)
{
    const int taps = terms.taps;
    const TileShape shape = copies ? TileForCopies(map, dst.nWidth, taps) : TileFor(map, dst.nWidth, kBytes, taps);
    FastTiles<Copy, kBytes, Pixel> tiles(span, taps, vectorRow, pixel, shape, copies);
    TileWalker<FastRowState, decltype(tiles)> walker(shape, tiles);
    const std::int64_t cornerU = static_cast<std::int64_t>(src.x) * kFixedOne;
    const std::int64_t cornerV = static_cast<std::int64_t>(src.y) * kFixedOne;
    ForEachClippedRun(dst.nWidth, dst.nHeight, at, src.width, src.height, map, terms,
                      [&](int j, int first, int end, const RunStart& start) {
                          walker.Add(first, end,
                                     StartFastRow<kBytes>(dst, span, limit, j, first, end, start, cornerU, cornerV));
                      });
    walker.Finish();
}

// The source is read as a picture of its own, the window: indices are the
// whole source's less the window's corner, and limited to the whole source's
// largest first tap less the corner. When the window holds every tap that
// the destination reads, the whole call's limited indices lie in it, so
// limiting in the window's terms gives the whole call's pixels.
template <int kBytes, class Pixel>
void RunFastRows(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                 const MethodTerms& terms, IndexLimit limit, FastRowFn vectorRow, Pixel&& pixel)
{
    const int taps = terms.taps;
    FastSpan span{};
    span.stepX = ToFixed16(map.dCos);
    span.stepY = ToFixed16(map.dSin);
    span.pSrc = src.pic.pData;
    span.srcStride = src.pic.nStride;
    // (The window's own last first tap bounds the limit too: never passed
    // when the window holds the destination's source rectangle, it keeps
    // every read inside the window whatever it holds.)
    span.maxX = std::min<std::int64_t>(static_cast<std::int64_t>(src.width) - taps - src.x, src.pic.nWidth - taps);
    span.maxY = std::min<std::int64_t>(static_cast<std::int64_t>(src.height) - taps - src.y, src.pic.nHeight - taps);
    span.srcReach = OffsetReach(src.pic, src.pic.nStride, kBytes);

    // Sources that ReadsThroughCopies picks are read through a copy of each
    // tile's source box (TileCopy.h), in the loop that has the copy in its
    // frame; the pieces of limited rows read the source itself. Every other
    // call runs the loop without one and so leaves the copy's stack alone.
    using Copy = TileCopyFor<kBytes>;
    if constexpr (!std::is_same<Copy, NoTileCopy>::value) {
        if (span.srcReach >= 0 && ReadsThroughCopies(src.pic, kBytes, taps, true)) {
            RunFastRowsWith<Copy, kBytes>(dst, at, src, map, terms, limit, vectorRow, span, true, pixel);
            return;
        }
    }
    RunFastRowsWith<NoTileCopy, kBytes>(dst, at, src, map, terms, limit, vectorRow, span, false, pixel);
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_FIXEDPOINT_H

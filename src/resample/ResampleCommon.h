// Helpers shared by the resampling kernels: defined conversions from double,
// position limiting that keeps every tap inside the source, pixel access, and
// the row loop that clips each destination row and hands on its written run.
#ifndef BXPICBUF_RESAMPLECOMMON_H
#define BXPICBUF_RESAMPLECOMMON_H

#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "core/CpuFeatures.h"
#include "Numeric.h"
#include "resample/ResampleRows.h"
#include "resample/RowSpan.h"
#include "resample/TileCopy.h"
#include "resample/Tiles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bxpicbuf {

// The largest double below n (n >= 1): the highest position whose integer
// part is n - 1.
inline double PositionBelow(int n) { return std::nextafter(static_cast<double>(n), 0.0); }

// v limited to [0, hi]; NaN gives 0. Positions that the clipping accepted lie
// well inside this range and pass unchanged; the limit only matters where
// stepping by addition or a rounded quotient carried a position past the
// margin, or where the map holds NaN, infinite or huge values.
// Written so that it compiles to one maximum and one minimum instruction.
inline double LimitPosition(double v, double hi)
{
    const double low = v > 0.0 ? v : 0.0;
    return low < hi ? low : hi;
}

// Clips every destination row against the source with the given margin and
// calls run(j, first, end, u, v) for each row that has columns to write:
// columns first..end-1 of row j, (u, v) the position of column first minus
// shift. A whole row starts at the row start; a span at the position of its
// first column in product form. The row start moves on by additions only.
// Nothing runs for a destination without rows or columns.
template <class Run>
void ForEachClippedRun(const SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, double margin, double shift,
                       Run&& run)
{
    const int wd = dst.nWidth;
    const int hd = dst.nHeight;
    if (hd <= 0 || wd <= 0)
        return;
    const double dCos = map.dCos;
    const double dSin = map.dSin;
    const RowSpanClipper clipper(margin, src.nWidth, src.nHeight, dCos, dSin, wd);
    double xr = map.dX0;
    double yr = map.dY0;
    for (int j = 0; j < hd; ++j) {
        const RowSpan span = clipper.Clip(xr, yr);
        if (span.kind == RowSpan::kWholeRow) {
            run(j, 0, wd, xr - shift, yr - shift);
        } else if (span.kind == RowSpan::kSpan && span.first < span.end) {
            const double k = static_cast<double>(span.first);
            run(j, span.first, span.end, (k * dCos + xr) - shift, (k * dSin + yr) - shift);
        }
        xr = xr + (0.0 - dSin);
        yr = yr + dCos;
    }
}

// The sampling loop of a double-precision kernel whose samples read a block
// of taps x taps source pixels (the source is at least that large). Along
// each clipped run (u, v) starts as ForEachClippedRun gives it and moves by
// (dCos, dSin) per column. It is limited to [0, W - taps + 1) x
// [0, H - taps + 1), so the block of every sample lies inside the source,
// and split into the block's first pixel (ix, iy) and the fractions
// fx = u - ix, fy = v - iy. sample(out, in, srcStep, fx, fy) then writes
// the destination pixel out from the block whose first pixel is in.
// The runs are walked in the tiles of TileFor, each run resumed at a tile
// edge with the position its additions reached there. vectorRow, when given,
// samples the first columns of each piece of a run. In tiles, every fourth
// piece also asks its vector row to bring in the source lines of the same
// row's next piece, which the walk reaches one tile later.
// SampleClippedRunsWith is the loop with the copy type Copy (TileCopy or
// NoTileCopy) in its frame; SampleClippedRuns picks the one for the call.
template <class Copy, int taps, int bytesPerPixel, int bytesPerComponent, class Sample>
BXPICBUF_OWN_FRAME void SampleClippedRunsWith(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map,
                                              double margin, double shift, Sample& sample, DoubleRowFn vectorRow)
{
    const double uHi = PositionBelow(src.nWidth - (taps - 1));
    const double vHi = PositionBelow(src.nHeight - (taps - 1));
    const std::ptrdiff_t srcStep = RowStep(src, bytesPerComponent);
    const double dCos = map.dCos;
    const double dSin = map.dSin;
    const unsigned char* const in = src.pData;
    const std::int64_t rowBytes = static_cast<std::int64_t>(src.nWidth) * bytesPerPixel;
    const std::int64_t reach = (static_cast<std::int64_t>(src.nHeight) - 1) * srcStep + rowBytes;
    // The vector rows and the copies' origin form 32-bit offsets.
    const bool offsetsFit = srcStep >= rowBytes && reach <= INT32_MAX - 64;
    if (!offsetsFit)
        vectorRow = nullptr;

    // Gray8 kernels of the sources that ReadsThroughCopies picks read each
    // tile through a copy of its source box (TileCopy.h): their rows then
    // take the copy's corner off every offset they form.
    const bool copies = offsetsFit && std::is_same<Copy, TileCopy>::value;
    Copy copy;
    const int leastRows = TileCopyLeastRows();

    const TileShape shape =
        copies ? TileForCopies(map, dst.nWidth, taps) : TileFor(map, dst.nWidth, bytesPerPixel, taps);
    const bool tiled = shape.rows > 1;
    unsigned pieces = 0;

    // A row's running state between the tiles of its band: the next
    // column's destination pixel and unlimited position.
    struct RowState
    {
        unsigned char* out;
        double u, v;
    };
    auto piece = [&](RowState& row, int from, int to) {
        const bool onCopy = copy.Holds();
        const unsigned char* const base = onCopy ? copy.Bytes() : in;
        const std::ptrdiff_t step = onCopy ? static_cast<std::ptrdiff_t>(copy.Pitch()) : srcStep;
        const std::ptrdiff_t origin = onCopy ? static_cast<std::ptrdiff_t>(copy.Origin()) : 0;
        if (onCopy)
            copy.AskAhead();
        unsigned char* out = row.out;
        double u = row.u;
        double v = row.v;
        int i = from;
        if (vectorRow != nullptr) {
            DoubleRun run{out, u,   v,    to - from, base, static_cast<std::int32_t>(step),
                          uHi, vHi, dCos, dSin,      0,    static_cast<std::int32_t>(origin)};
            if (tiled && !onCopy && (++pieces & 3) == 0)
                run.ahead = to - from;
            vectorRow(run);
            out = run.out;
            u = run.u;
            v = run.v;
            i = to - static_cast<int>(run.count);
        }
        for (; i < to; ++i) {
            const double ul = LimitPosition(u, uHi);
            const double vl = LimitPosition(v, vHi);
            const int ix = static_cast<int>(ul);
            const int iy = static_cast<int>(vl);
            sample(out,
                   base + (static_cast<std::ptrdiff_t>(iy) * step + static_cast<std::ptrdiff_t>(ix) * bytesPerPixel -
                           origin),
                   step, ul - ix, vl - iy);
            out += bytesPerPixel;
            u += dCos;
            v += dSin;
        }
        row = RowState{out, u, v};
    };
    // Before each tile of a copying kernel: the box of the taps of its
    // pieces, copied when it lies in the source and fits. A piece's
    // positions are a chain of rounded additions, so its last one is only
    // estimated, u + (n - 1) dCos: along n columns of positions below 2^30
    // in magnitude the chain and that product stay within n 2^-22 of each
    // other, well inside the margin. The chain moves steadily, so the ends
    // bound every column; limiting (also monotonic) then bounds the limited
    // positions that the taps come from. The vector rows read up to two
    // bytes before a tap and three past the last.
    const auto begin = [&](const TileRow<RowState>* rows, int count, int stop) {
        copy.Clear();
        if (!copies || count < leastRows)
            return;
        constexpr double kLargest = 0x1p30;
        double uMin = kLargest, uMax = -kLargest, vMin = kLargest, vMax = -kLargest;
        bool any = false;
        for (int r = 0; r < count; ++r) {
            const TileRow<RowState>& row = rows[r];
            const int to = row.PieceEnd(stop);
            if (row.next >= to)
                continue;
            // The bilinear row samples its last few columns as a whole step of
            // eight, the ones past the piece at positions the chain reaches there.
            const double n = static_cast<double>(to - row.next) + 7.0;
            const double u0 = row.state.u, v0 = row.state.v;
            const double u1 = u0 + (n - 1.0) * dCos, v1 = v0 + (n - 1.0) * dSin;
            if (!(std::fabs(u0) <= kLargest && std::fabs(u1) <= kLargest && std::fabs(v0) <= kLargest &&
                  std::fabs(v1) <= kLargest))
                return;  // also NaN
            const double margin = 1.0 + n * 0x1p-22;
            uMin = std::min(uMin, std::min(u0, u1) - margin);
            uMax = std::max(uMax, std::max(u0, u1) + margin);
            vMin = std::min(vMin, std::min(v0, v1) - margin);
            vMax = std::max(vMax, std::max(v0, v1) + margin);
            any = true;
        }
        if (!any)
            return;
        const std::int64_t x0 = static_cast<int>(LimitPosition(uMin, uHi));
        const std::int64_t x1 = static_cast<int>(LimitPosition(uMax, uHi));
        const std::int64_t y0 = static_cast<int>(LimitPosition(vMin, vHi));
        const std::int64_t y1 = static_cast<int>(LimitPosition(vMax, vHi));
        if (copy.Fill(in, srcStep, reach, x0 - 2, x1 + taps + TileCopy::kReadSlack, y0, y1 + taps - 1)) {
            // The step of one tile, rounded: a hint's offset.
            const double columns = static_cast<double>(shape.columns);
            copy.PlanAhead(static_cast<std::int64_t>(std::llround(columns * dCos)) * bytesPerPixel,
                           static_cast<std::int64_t>(std::llround(columns * dSin)), count);
        }
    };
    TileWalker<RowState, decltype(piece), decltype(begin)> walker(shape, piece, begin);
    ForEachClippedRun(dst, src, map, margin, shift, [&](int j, int first, int end, double u, double v) {
        walker.Add(first, end, RowState{PixelPtr(dst, first, j, bytesPerPixel, bytesPerComponent), u, v});
    });
    walker.Finish();
}

template <int taps, int bytesPerPixel, int bytesPerComponent, class Sample>
void SampleClippedRuns(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, double margin, double shift,
                       Sample&& sample, DoubleRowFn vectorRow = nullptr)
{
    // Only a call that reads through copies runs the loop whose frame holds
    // one (TileCopy.h).
    using Copy = TileCopyFor<bytesPerPixel>;
    if constexpr (!std::is_same<Copy, NoTileCopy>::value) {
        if (ReadsThroughCopies(src, bytesPerPixel, taps, false)) {
            SampleClippedRunsWith<Copy, taps, bytesPerPixel, bytesPerComponent>(dst, src, map, margin, shift, sample,
                                                                                vectorRow);
            return;
        }
    }
    SampleClippedRunsWith<NoTileCopy, taps, bytesPerPixel, bytesPerComponent>(dst, src, map, margin, shift, sample,
                                                                              vectorRow);
}

}  // namespace bxpicbuf

#endif

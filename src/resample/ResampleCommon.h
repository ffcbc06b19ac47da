// Helpers shared by the resampling kernels: defined conversions from double,
// position limiting that keeps every tap inside the source, pixel access, and
// the row loop that clips each destination row and hands on its written run.
#ifndef BXPICBUF_RESAMPLECOMMON_H
#define BXPICBUF_RESAMPLECOMMON_H

#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "core/CpuFeatures.h"
#include "Numeric.h"
#include "resample/ExactSteps.h"
#include "resample/Kernels.h"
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
#include <type_traits>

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

// Where a clipped run starts: (u, v) the position of the first column of
// its row's span (or of the whole row) minus shift, and `done` the columns
// of that span before the run's first one. A double-precision run moves on
// from there by additions (ChainJump), a fixed-point one by a product.
struct RunStart
{
    double u, v;
    std::int64_t done;
};

// Clips every row of the whole destination that a piece of width x height
// holds (at) against the whole source, srcWidth x srcHeight, with the
// method's margin, and calls run(j, first, end, start) for each row that has
// columns to write in the piece: columns first..end-1 of its row j. A whole row starts at the row start;
// a span at the position of its first column in product form. The row
// start moves on by additions only, from row 0 of the whole destination
// (jumped to dst's first row). Nothing runs for a destination without rows
// or columns.
template <class Run>
void ForEachClippedRun(int wd, int hd, const KernelTarget& at, int srcWidth, int srcHeight, const CBxPicMap& map,
                       const MethodTerms& terms, Run&& run)
{
    if (hd <= 0 || wd <= 0)
        return;
    const double dCos = map.dCos;
    const double dSin = map.dSin;
    const double shift = terms.shift;
    const RowSpanClipper clipper(terms.margin, srcWidth, srcHeight, dCos, dSin, at.width);
    const std::int64_t left = at.x;
    const std::int64_t right = left + wd;
    double xr = ChainJump(map.dX0, 0.0 - dSin, at.y);
    double yr = ChainJump(map.dY0, dCos, at.y);
    for (int j = 0; j < hd; ++j) {
        const RowSpan span = clipper.Clip(xr, yr);
        std::int64_t first = 0, end = 0;
        double u = 0.0, v = 0.0;
        if (span.kind == RowSpan::kWholeRow) {
            end = at.width;
            u = xr - shift;
            v = yr - shift;
        } else if (span.kind == RowSpan::kSpan && span.first < span.end) {
            const double k = static_cast<double>(span.first);
            first = span.first;
            end = span.end;
            u = (k * dCos + xr) - shift;
            v = (k * dSin + yr) - shift;
        }
        const std::int64_t from = std::max(first, left);
        const std::int64_t to = std::min(end, right);
        if (from < to)
            run(j, static_cast<int>(from - left), static_cast<int>(to - left), RunStart{u, v, from - first});
        xr = xr + (0.0 - dSin);
        yr = yr + dCos;
    }
}

// Bytes from a source's first byte to the end of its last pixel, its rows
// step bytes apart, when they lie at least a row's width apart and every
// offset below it fits 32 bits with room to spare (the vector rows and the
// copies' origin form such offsets); -1 otherwise.
inline std::int64_t OffsetReach(const SBxPicBuf& src, std::ptrdiff_t step, int bytesPerPixel)
{
    const std::int64_t rowBytes = static_cast<std::int64_t>(src.nWidth) * bytesPerPixel;
    const std::int64_t reach = (static_cast<std::int64_t>(src.nHeight) - 1) * step + rowBytes;
    return step >= rowBytes && reach <= INT32_MAX - 64 ? reach : -1;
}

// The same for a kernel's source, whose positions are the whole source's:
// the largest offset that rows of its picture's step form from the whole
// source's pixel (0, 0), when the picture's rows lie at least a row apart
// and the offsets (and so the window's corner) fit 32 bits with room to
// spare; -1 otherwise. For the whole source itself, its OffsetReach.
inline std::int64_t WholeOffsetReach(const KernelSource& src, std::ptrdiff_t step, int bytesPerPixel)
{
    if (step < static_cast<std::int64_t>(src.pic.nWidth) * bytesPerPixel)
        return -1;
    const std::int64_t reach =
        (static_cast<std::int64_t>(src.height) - 1) * step + static_cast<std::int64_t>(src.width) * bytesPerPixel;
    return reach <= INT32_MAX - 64 ? reach : -1;
}

// A row of a double-precision kernel between the tiles of its band: the
// next column's destination pixel and unlimited position.
struct ClippedRunState
{
    unsigned char* out;
    double u, v;
};

// Where a piece reads: the source or the tile's copy, the step from one of
// its rows to the next, and the offset that rows keeping the source's
// positions take off every offset they form (the copy's corner; 0 on the
// source).
struct PieceSource
{
    const unsigned char* base;
    std::ptrdiff_t step;
    std::ptrdiff_t origin;
};

// The least and largest unlimited positions that the pieces of a tile reach.
struct PositionBox
{
    double uMin, uMax, vMin, vMax;
};

// The box of the positions of the pieces of a tile that stops at column
// stop, each piece widened by a margin; false when there is no piece or a
// piece reaches 2^30 or more in magnitude (or NaN). A piece's positions are
// a chain of rounded additions, so its last one is only estimated,
// u + (n - 1) dCos: along n columns of positions below 2^30 in magnitude the
// chain and that product stay within n 2^-22 of each other, well inside the
// margin. The chain moves steadily, so the ends bound every column.
inline bool TilePositions(const TileRow<ClippedRunState>* rows, int count, int stop, double dCos, double dSin,
                          PositionBox& box)
{
    constexpr double kLargest = 0x1p30;
    box = PositionBox{kLargest, -kLargest, kLargest, -kLargest};
    bool any = false;
    for (int r = 0; r < count; ++r) {
        const TileRow<ClippedRunState>& row = rows[r];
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
            return false;  // also NaN
        const double margin = 1.0 + n * 0x1p-22;
        box.uMin = std::min(box.uMin, std::min(u0, u1) - margin);
        box.uMax = std::max(box.uMax, std::max(u0, u1) + margin);
        box.vMin = std::min(box.vMin, std::min(v0, v1) - margin);
        box.vMax = std::max(box.vMax, std::max(v0, v1) + margin);
        any = true;
    }
    return any;
}

// The two parts of the double-precision kernels' tile walk (TileWalker):
// each piece sampled, from the tile's copy when it holds one, and before
// each tile its copy made. The positions are limited to [0, uHi] x [0, vHi].
template <class Copy, int taps, int bytesPerPixel, class Sample> class ClippedRunTiles
{
public:
    // For the source src, its rows step bytes apart and reach its
    // WholeOffsetReach, walked in tiles of shape, through copies or not.
    // The rows of a window of a larger source take the window's corner off
    // every offset they form.
    ClippedRunTiles(const KernelSource& src, std::ptrdiff_t step, std::int64_t reach, const CBxPicMap& map,
                    DoubleRowFn vectorRow, Sample& sample, TileShape shape, bool copies)
        : in_(src.pic.pData), srcStep_(step), reach_(reach),
          origin_(static_cast<std::ptrdiff_t>(src.y) * step + static_cast<std::ptrdiff_t>(src.x) * bytesPerPixel),
          window_(!src.Whole()), uHi_(PositionBelow(src.width - (taps - 1))),
          vHi_(PositionBelow(src.height - (taps - 1))), dCos_(map.dCos), dSin_(map.dSin), vectorRow_(vectorRow),
          sample_(sample), shape_(shape), copies_(copies), leastRows_(TileCopyLeastRows())
    {}

    // Columns from..to-1 of a row: its first columns through the vector row,
    // the rest through sample.
    void Piece(ClippedRunState& row, int from, int to)
    {
        const bool onCopy = copy_.Holds();
        const PieceSource source = onCopy ? PieceSource{copy_.Bytes(), static_cast<std::ptrdiff_t>(copy_.Pitch()),
                                                        static_cast<std::ptrdiff_t>(copy_.Origin())}
                                          : PieceSource{in_, srcStep_, origin_};
        if (onCopy)
            copy_.AskAhead();
        ClippedRunState at = row;
        int i = from;
        if (vectorRow_ != nullptr)
            i = VectorColumns(at, from, to, source, onCopy);
        row = PlainColumns(at, i, to, source);
    }

    // Before each tile of a copying kernel: the box of the taps of its
    // pieces, copied when it lies in the source and fits, and the next
    // tile's box asked for. Limiting is monotonic, so the limited ends of
    // the positions' box bound the limited positions that the taps come
    // from. The vector rows read up to two bytes before a tap and three past
    // the last.
    void Begin(const TileRow<ClippedRunState>* rows, int count, int stop)
    {
        copy_.Clear();
        if (!copies_ || count < leastRows_)
            return;
        PositionBox box;
        if (!TilePositions(rows, count, stop, dCos_, dSin_, box))
            return;
        const std::int64_t x0 = static_cast<int>(LimitPosition(box.uMin, uHi_));
        const std::int64_t x1 = static_cast<int>(LimitPosition(box.uMax, uHi_));
        const std::int64_t y0 = static_cast<int>(LimitPosition(box.vMin, vHi_));
        const std::int64_t y1 = static_cast<int>(LimitPosition(box.vMax, vHi_));
        if (copy_.Fill(in_, srcStep_, reach_, x0 - 2, x1 + taps + TileCopy::kReadSlack, y0, y1 + taps - 1)) {
            // The step of one tile, rounded: a hint's offset.
            const double columns = static_cast<double>(shape_.columns);
            copy_.PlanAhead(static_cast<std::int64_t>(std::llround(columns * dCos_)) * bytesPerPixel,
                            static_cast<std::int64_t>(std::llround(columns * dSin_)), count);
        }
    }

private:
    // The vector row on columns from..to-1, from source; row moves on to the
    // first column it left, which this returns. In tiles, every fourth piece
    // read from the source also asks its vector row to bring in the source
    // lines of the same row's next piece, which the walk reaches one tile
    // later.
    int VectorColumns(ClippedRunState& row, int from, int to, const PieceSource& source, bool onCopy)
    {
        DoubleRun run{row.out, row.u, row.v, to - from, source.base, static_cast<std::int32_t>(source.step),
                      uHi_,    vHi_,  dCos_, dSin_,     0,           static_cast<std::int32_t>(source.origin),
                      window_};
        if (shape_.rows > 1 && !onCopy && !window_ && (++pieces_ & 3) == 0)
            run.ahead = to - from;
        vectorRow_(run);
        row = ClippedRunState{run.out, run.u, run.v};
        return to - static_cast<int>(run.count);
    }

    // Columns i..to-1 of a row that starts there at row, one sample each:
    // the position limited and split into the first pixel of the block of
    // taps and the fractions. Returns the row's state at column to.
    ClippedRunState PlainColumns(ClippedRunState row, int i, int to, const PieceSource& source)
    {
        for (; i < to; ++i) {
            const double ul = LimitPosition(row.u, uHi_);
            const double vl = LimitPosition(row.v, vHi_);
            const int ix = static_cast<int>(ul);
            const int iy = static_cast<int>(vl);
            sample_(row.out,
                    source.base + (static_cast<std::ptrdiff_t>(iy) * source.step +
                                   static_cast<std::ptrdiff_t>(ix) * bytesPerPixel - source.origin),
                    source.step, ul - ix, vl - iy);
            row.out += bytesPerPixel;
            row.u += dCos_;
            row.v += dSin_;
        }
        return row;
    }

    const unsigned char* in_;
    std::ptrdiff_t srcStep_;
    std::int64_t reach_;
    std::ptrdiff_t origin_;  // the window's corner as an offset of rows srcStep_ apart
    bool window_;            // whether the source is a window of a larger one
    double uHi_, vHi_, dCos_, dSin_;
    DoubleRowFn vectorRow_;
    Sample& sample_;
    TileShape shape_;
    bool copies_;  // whether the call reads through copies
    int leastRows_;
    unsigned pieces_ = 0;
    // TileCopy or NoTileCopy: the copy lies in the frame of the loop that
    // holds this.
    Copy copy_;
};

// The sampling loop of a double-precision kernel whose samples read a block
// of taps x taps source pixels (the whole source is at least that large).
// Along each clipped run (u, v) starts as ForEachClippedRun gives it and
// moves by (dCos, dSin) per column. It is limited to [0, W - taps + 1) x
// [0, H - taps + 1) of the whole source, so the block of every sample lies
// inside it, and split into the block's first pixel (ix, iy) and the
// fractions fx = u - ix, fy = v - iy. sample(out, in, srcStep, fx, fy) then
// writes the destination pixel out from the block whose first pixel is in.
// The runs are walked in the tiles of TileFor, each run resumed at a tile
// edge with the position its additions reached there. vectorRow, when given,
// samples the first columns of each piece of a run (ClippedRunTiles).
// Gray8 kernels of the whole sources that ReadsThroughCopies picks read each
// tile through a copy of its source box (TileCopy.h): their rows then take
// the copy's corner off every offset they form.
// SampleClippedRunsWith is the loop with the copy type Copy (TileCopy or
// NoTileCopy) in its frame; SampleClippedRuns picks the one for the call.
template <class Copy, int taps, int bytesPerPixel, int bytesPerComponent, class Sample>
BXPICBUF_OWN_FRAME void SampleClippedRunsWith(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src,
                                              const CBxPicMap& map, const MethodTerms& terms, Sample& sample,
                                              DoubleRowFn vectorRow)
{
    const std::ptrdiff_t srcStep = RowStep(src.pic, bytesPerComponent);
    const std::int64_t reach = WholeOffsetReach(src, srcStep, bytesPerPixel);
    const bool offsetsFit = reach >= 0;
    const bool copies = offsetsFit && std::is_same<Copy, TileCopy>::value;
    const TileShape shape =
        copies ? TileForCopies(map, dst.nWidth, taps) : TileFor(map, dst.nWidth, bytesPerPixel, taps);
    ClippedRunTiles<Copy, taps, bytesPerPixel, Sample> tiles(src, srcStep, reach, map, offsetsFit ? vectorRow : nullptr,
                                                             sample, shape, copies);
    TileWalker<ClippedRunState, decltype(tiles)> walker(shape, tiles);
    const double dCos = map.dCos, dSin = map.dSin;
    ForEachClippedRun(dst.nWidth, dst.nHeight, at, src.width, src.height, map, terms,
                      [&](int j, int first, int end, const RunStart& start) {
                          walker.Add(first, end,
                                     ClippedRunState{PixelPtr(dst, first, j, bytesPerPixel, bytesPerComponent),
                                                     ChainJump(start.u, dCos, start.done),
                                                     ChainJump(start.v, dSin, start.done)});
                      });
    walker.Finish();
}

template <int taps, int bytesPerPixel, int bytesPerComponent, class Sample>
void SampleClippedRuns(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                       const MethodTerms& terms, Sample&& sample, DoubleRowFn vectorRow = nullptr)
{
    // Only a call that reads through copies runs the loop whose frame holds
    // one (TileCopy.h); a window of a larger source is read directly.
    using Copy = TileCopyFor<bytesPerPixel>;
    if constexpr (!std::is_same<Copy, NoTileCopy>::value) {
        if (src.Whole() && ReadsThroughCopies(src.pic, bytesPerPixel, taps, false)) {
            SampleClippedRunsWith<Copy, taps, bytesPerPixel, bytesPerComponent>(dst, at, src, map, terms, sample,
                                                                                vectorRow);
            return;
        }
    }
    SampleClippedRunsWith<NoTileCopy, taps, bytesPerPixel, bytesPerComponent>(dst, at, src, map, terms, sample,
                                                                              vectorRow);
}

}  // namespace bxpicbuf

#endif

// The row functions of the resampling kernels: what a vector row is given,
// and the one table of them per instruction-set level (core/Dispatch.h).
// Types and declarations only, so that files compiled for any instruction
// set may include it.
//
// The convention of every vector row: it does whole vectors from the start
// of the row it is given and reports how far it got; the plain loop of the
// kernel finishes the row from there. A fixed-point row returns the number
// of columns done (positions are exact integers, so the plain loop steps to
// them by multiplication); a double row leaves its DoubleRun at the next
// column, positions included (they are stepped by additions, which a count
// cannot reproduce). Either can start at any column of a span given the
// state that column has: a FastSpan or a DoubleRun made for it.
#ifndef BXPICBUF_RESAMPLE_RESAMPLEROWS_H
#define BXPICBUF_RESAMPLE_RESAMPLEROWS_H

#include "core/CpuFeatures.h"
#include "core/OwnRows.h"
#include "core/PixelFormat.h"

#include <cstddef>
#include <cstdint>

namespace bxpicbuf {

// One span of one destination row, ready for a sampling loop.
struct FastSpan
{
    unsigned char* pDst;        // destination pixel of the span's first column
    std::int64_t nCount;        // columns to sample, at least 1
    std::int64_t u, v;          // 16.16 position of the first column
    std::int64_t stepX, stepY;  // 16.16 steps per column
    const unsigned char* pSrc;  // source pixel (0, 0)
    std::ptrdiff_t srcStride;   // bytes from one source row to the next
    std::int64_t maxX, maxY;    // largest first-tap column and row
    // Bytes from pSrc to the end of the source's last pixel, when rows lie
    // at least a row's width apart and every byte offset fits 32 bits; -1
    // otherwise. Vector rows read whole 4-byte words per tap row and use it
    // to keep those reads inside the source.
    std::int64_t srcReach;
};
// A fixed-point vector row, for the spans whose indices need no limits: it
// samples the span's first columns in whole vectors and returns how many it
// did (0 when it cannot serve the span).
using FastRowFn = std::int64_t (*)(const FastSpan& span);

// One run of a double-precision kernel, as a vector row sees it.
struct DoubleRun
{
    unsigned char* out;        // destination pixel of the next column
    double u, v;               // position of the next column, unlimited
    std::int64_t count;        // columns left in the run
    const unsigned char* src;  // source pixel (0, 0)
    std::int32_t srcStep;      // bytes from one source row to the next
    double uHi, vHi;           // the position limits
    double dCos, dSin;         // the steps
    std::int64_t ahead;        // columns after the run whose source lines a row may ask for (0: none)
    // Bytes taken off every offset iy * srcStep + ix * bytes: nonzero when
    // src is a copy of a tile's source box whose first byte is that offset
    // of the source (TileCopy.h). Only the Gray8 rows are given copies.
    std::int32_t origin;
    // Whether src is a window of a larger source that holds only what the
    // run's own columns read: the row then samples no column past the run
    // and asks for no source lines ahead.
    bool window;
};
// A double-precision vector row: it samples the run's first columns in
// whole vectors, positions stepped one addition per column as in the plain
// loop, and leaves out, u, v and count at the next column. It may only be
// given runs of a source whose byte offsets all fit 32 bits.
using DoubleRowFn = void (*)(DoubleRun& run);

// The vector rows of one level, by method and destination format; null
// where the level (and, once resolved, every level below it) has none.
struct ResampleRows
{
    FastRowFn nearestFast[kPixelFormatCount];
    FastRowFn bilinearFast[kPixelFormatCount];
    FastRowFn bicubicFast[kPixelFormatCount];
    DoubleRowFn nearest[kPixelFormatCount];
    DoubleRowFn bilinear[kPixelFormatCount];
    DoubleRowFn bicubic[kPixelFormatCount];
};

// The rows of the best level this processor has at or below `level`, each
// row the level lacks taken from the levels below it.
const ResampleRows& ResampleRowsAt(SimdLevel level) noexcept;

// The rows of the level in use (ActiveSimdLevel).
const ResampleRows& ResampleRowsActive() noexcept;

// The rows each instruction set supplies, defined in files compiled for it
// (core/OwnRows.h).
namespace sse2 {
const ResampleRows* OwnRows(Isa, RowsOf<ResampleRows>) noexcept;
}
namespace sse41 {
const ResampleRows* OwnRows(Isa, RowsOf<ResampleRows>) noexcept;
}
namespace avx2 {
const ResampleRows* OwnRows(Isa, RowsOf<ResampleRows>) noexcept;
}

}  // namespace bxpicbuf

#endif

// The row loops of the conversions, one table per instruction-set level.
// Every entry of every table gives the bytes of the plain loop in
// convert/PlainRows.h; the level only decides how fast. Each instruction set
// supplies the rows it speeds up and takes the others from the level below
// (core/Dispatch.h); the entry points use the level in use, and tests reach
// every level through ConvertRowsAt.
#ifndef BXPICBUF_CONVERT_SIMD_CONVERTROWS_H
#define BXPICBUF_CONVERT_SIMD_CONVERTROWS_H

#include "core/CpuFeatures.h"
#include "core/OwnRows.h"

#include <cstdint>

namespace bxpicbuf {

// n pixels (or elements) of one row from src into dst.
using RowFn = void (*)(unsigned char* dst, const unsigned char* src, std::int64_t n);
// The same with one more count: the component index or the shift.
using RowFnWith = void (*)(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned arg);

// A vector row, the form in which each instruction set writes its rows: it
// does what it can from the start of the row (whole vectors, and any head it
// needs) and returns how many elements it did; the plain row finishes.
using VectorRowFn = std::int64_t (*)(unsigned char* dst, const unsigned char* src, std::int64_t n);
using VectorRowFnWith = std::int64_t (*)(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned arg);

// The table's entries are whole rows: FinishedRow makes one of a vector row
// and the plain row, for elements of kDst bytes written and kSrc read.
// Internal linkage: each instruction set's file makes its own.
namespace {
template <VectorRowFn Vector, RowFn Plain, int kDst, int kSrc>
void FinishedRow(unsigned char* dst, const unsigned char* src, std::int64_t n)
{
    const std::int64_t done = Vector(dst, src, n);
    Plain(dst + kDst * done, src + kSrc * done, n - done);
}
template <VectorRowFnWith Vector, RowFnWith Plain, int kDst, int kSrc>
void FinishedRow(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned arg)
{
    const std::int64_t done = Vector(dst, src, n, arg);
    Plain(dst + kDst * done, src + kSrc * done, n - done, arg);
}
}  // namespace

struct ConvertRowTable
{
    RowFn rgbToYuvBytes;  // Rgb8 row to YUV; dst may equal src
    RowFn yuvToRgbBytes;
    RowFn rgbToYuvWords;  // 16-bit words
    RowFn yuvToRgbWords;
    RowFn plusGray8;         // dst = min(dst + src, 255); dst may equal src
    RowFn plusGray64;        // dst = src + dst
    RowFnWith extractRgb8;   // dst[x] = src[3x + k]
    RowFnWith insertRgb8;    // dst[3x + k] = src[x]
    RowFn averageRgb8;       // dst[x] = (src[3x] + src[3x+1] + src[3x+2]) / 3
    RowFn repeatGray8;       // dst[3x + c] = src[x], c = 0, 1, 2
    RowFnWith bytesToWords;  // word dst[x] = src[x] << shift, shift 1..8
};

// The rows of one level; a level that this processor or build lacks gives
// the best one below it.
const ConvertRowTable& ConvertRowsAt(SimdLevel level) noexcept;

// The rows of the level in use (ActiveSimdLevel).
const ConvertRowTable& ConvertRowsActive() noexcept;

// Whether writing [w, w + wBytes) could change bytes of [r, r + rBytes) that a
// fast row reads later than the plain loop would; such rows take the plain
// loop. Identical starts (a conversion in place) are safe for the rows that
// say so.
bool RowsOverlap(const unsigned char* w, std::int64_t wBytes, const unsigned char* r, std::int64_t rBytes) noexcept;

// The rows each instruction set supplies (null entries for the others),
// defined in the files compiled for it: Convert<Isa>.cpp.
namespace sse2 {
const ConvertRowTable* OwnRows(Isa, RowsOf<ConvertRowTable>) noexcept;
}
namespace sse41 {
const ConvertRowTable* OwnRows(Isa, RowsOf<ConvertRowTable>) noexcept;
}
namespace avx2 {
const ConvertRowTable* OwnRows(Isa, RowsOf<ConvertRowTable>) noexcept;
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_CONVERTROWS_H

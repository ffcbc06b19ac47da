// Row primitives of the rectangle fills of three-byte pixels, one table per
// instruction-set level. A row is painted from a block of the colour
// repeated, built once per fill; every level writes the bytes of the plain
// row. The levels differ in how: whole vectors of the pattern, and stores
// that bypass the caches for fills too large to stay in them.
#ifndef BXPICBUF_DRAW_PATTERNROWS_H
#define BXPICBUF_DRAW_PATTERNROWS_H

#include "core/CpuFeatures.h"
#include "core/OwnRows.h"

#include <cstddef>
#include <cstdint>

namespace bxpicbuf {

// Bytes of the repeated colour that a fill hands its rows: three 32-byte
// vectors, byte i holding component i % 3 (blue, green, red).
constexpr std::size_t kPatternBytes = 96;

// Fills of at least this many bytes stream their stores. Larger than the byte
// fills' threshold (kStreamingBytes, buffer/RowMoves.h): a rectangle that is
// filled again while its rows are still in the last-level cache takes longer
// with streaming stores, while rows that have left the cache take less
// (docs/performance.md, "Measurements behind the code").
constexpr std::int64_t kPatternStreamingBytes = std::int64_t{32} << 20;

// The rows of one level; a level leaves null the rows it does not speed up.
struct PatternFillRows
{
    const char* name;  // of the highest level that supplied rows
    // Paints pixels from d on with the colour of `pattern` (kPatternBytes
    // bytes) and returns how many, from the first: all n, or none when the
    // row is too short for the level's vectors (the plain row does those).
    std::size_t (*fill3)(unsigned char* d, const unsigned char* pattern, std::size_t n);
    // The same with stores that bypass the caches where they can.
    std::size_t (*fill3Streaming)(unsigned char* d, const unsigned char* pattern, std::size_t n);
    // Orders the streaming stores before every later store and load of
    // other threads; called once after the last streaming row of a fill.
    void (*endStreaming)();
};

// The rows of the best level this processor has at or below `level`, the
// rows it lacks taken from the levels below (core/Dispatch.h).
const PatternFillRows& PatternFillRowsAt(SimdLevel level) noexcept;
// The rows of the level in use (ActiveSimdLevel).
const PatternFillRows& PatternFillRowsActive() noexcept;

// The rows each instruction set supplies (draw/simd/PatternRows<Isa>.cpp);
// null when this build compiled them without that set.
namespace sse2 {
const PatternFillRows* OwnRows(Isa, RowsOf<PatternFillRows>) noexcept;
}
namespace avx2 {
const PatternFillRows* OwnRows(Isa, RowsOf<PatternFillRows>) noexcept;
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_DRAW_PATTERNROWS_H

// Row primitives of the fills and copies, one table per instruction-set
// level. Every level writes the same bytes as memset / memcpy; the levels
// differ in how: stores that bypass the caches for operations too large to
// stay in them, and a backward copy for rows whose destination lies a little
// after their source modulo 4096 bytes (there a forward copy's loads wait
// on earlier stores whose low address bits only seem to match).
#ifndef BXPICBUF_ROWMOVES_H
#define BXPICBUF_ROWMOVES_H

#include "core/CpuFeatures.h"
#include "core/OwnRows.h"

#include <cstddef>
#include <cstdint>

namespace bxpicbuf {

// The rows of one level; a level leaves null the rows it does not speed up.
struct RowMoveRows
{
    const char* name;  // of the highest level that supplied rows
    // n bytes of value from d on.
    void (*fillStreaming)(unsigned char* d, unsigned char value, std::size_t n);
    // n bytes from s to d; the two spans do not overlap.
    void (*copyStreaming)(unsigned char* d, const unsigned char* s, std::size_t n);
    // n bytes from s to d, from the end to the start; the spans do not overlap.
    void (*copyBackward)(unsigned char* d, const unsigned char* s, std::size_t n);
    // Orders the streaming stores before every later store and load of
    // other threads; called once after the last streaming row.
    void (*endStreaming)();
};

// Operations that write at least this many bytes stream their stores: they
// would push most of the caches out anyway, and the streaming stores skip
// reading each line before writing it.
constexpr std::int64_t kStreamingBytes = std::int64_t{8} << 20;

// The rows of the best level this processor has at or below `level`, the
// rows it lacks taken from the levels below (core/Dispatch.h).
const RowMoveRows& RowMovesAt(SimdLevel level) noexcept;
// The rows of the level in use (ActiveSimdLevel).
const RowMoveRows& RowMovesActive() noexcept;

// The rows each instruction set supplies (buffer/simd/RowMoves<Isa>.cpp);
// null when this build compiled them without that set.
namespace sse2 {
const RowMoveRows* OwnRows(Isa, RowsOf<RowMoveRows>) noexcept;
}
namespace avx2 {
const RowMoveRows* OwnRows(Isa, RowsOf<RowMoveRows>) noexcept;
}

}  // namespace bxpicbuf

#endif

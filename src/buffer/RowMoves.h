// Row primitives of the fills and copies, one table per instruction-set
// level. Every level writes the same bytes as memset / memcpy; the levels
// differ in how: stores that bypass the caches for operations too large to
// stay in them, and a backward copy for rows whose destination lies a little
// after their source modulo 4096 bytes (there a forward copy's loads wait
// on earlier stores whose low address bits only seem to match).
#ifndef BXPICBUF_ROWMOVES_H
#define BXPICBUF_ROWMOVES_H

#include <cstddef>
#include <cstdint>

namespace bxpicbuf {

struct RowMoveLevel
{
    const char* name;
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

const RowMoveLevel& RowMovesPlain() noexcept;
// Every level that this CPU can run, the plain one first.
std::size_t RowMoveLevels(const RowMoveLevel* out[], std::size_t capacity) noexcept;
// The fastest level that this CPU can run, chosen on first use.
const RowMoveLevel& RowMovesBest() noexcept;

#if defined(__x86_64__) || defined(_M_X64)
// The SSE2 streaming rows, shared by the levels above it; the AVX2 level
// (null when the build has none) is defined in a file compiled for it.
void FillStreamingSse2(unsigned char* d, unsigned char value, std::size_t n);
void CopyStreamingSse2(unsigned char* d, const unsigned char* s, std::size_t n);
void EndStreamingSse2();
const RowMoveLevel* RowMovesAvx2() noexcept;
#endif

}  // namespace bxpicbuf

#endif

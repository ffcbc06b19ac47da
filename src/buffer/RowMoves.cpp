// The plain row primitives, and the rows of each level.
#include "buffer/RowMoves.h"

#include "core/Dispatch.h"

#include <cstring>

namespace bxpicbuf {
namespace {

void FillPlain(unsigned char* d, unsigned char value, std::size_t n) { std::memset(d, value, n); }

void CopyPlain(unsigned char* d, const unsigned char* s, std::size_t n) { std::memcpy(d, s, n); }

// Goes from the end in 32-byte chunks: for n = 70 it copies bytes 38 to 69, then 6 to 37, then the
// first 6.
void CopyBackwardPlain(unsigned char* d, const unsigned char* s, std::size_t n)
{
    constexpr std::size_t kChunk = 32;
    std::size_t i = n;
    for (; i >= kChunk; i -= kChunk)
        std::memcpy(d + i - kChunk, s + i - kChunk, kChunk);
    // Fewer than 32 bytes remain, possibly none.
    std::memcpy(d, s, i);
}

// Does nothing, but must exist: RowWriter's destructor calls endStreaming without a null test.
void EndPlain() {}

// Every member is set, so a row that the higher levels leave null still resolves to a working one.
const RowMoveRows kPlain{"plain", FillPlain, CopyPlain, CopyBackwardPlain, EndPlain};

using Members = TableMembers<&RowMoveRows::name, &RowMoveRows::fillStreaming, &RowMoveRows::copyStreaming,
                             &RowMoveRows::copyBackward, &RowMoveRows::endStreaming>;

}  // namespace

const RowMoveRows& RowMovesAt(SimdLevel level) noexcept { return ResolvedTables<Members>(kPlain).At(level); }

const RowMoveRows& RowMovesActive() noexcept { return ResolvedTables<Members>(kPlain).Active(); }

}  // namespace bxpicbuf

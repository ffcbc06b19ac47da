// The plain row primitives, and the rows of each level.
#include "buffer/RowMoves.h"

#include "core/Dispatch.h"

#include <cstring>

namespace bxpicbuf {
namespace {

void FillPlain(unsigned char* d, unsigned char value, std::size_t n) { std::memset(d, value, n); }

void CopyPlain(unsigned char* d, const unsigned char* s, std::size_t n) { std::memcpy(d, s, n); }

void CopyBackwardPlain(unsigned char* d, const unsigned char* s, std::size_t n)
{
    constexpr std::size_t kChunk = 32;
    std::size_t i = n;
    for (; i >= kChunk; i -= kChunk)
        std::memcpy(d + i - kChunk, s + i - kChunk, kChunk);
    std::memcpy(d, s, i);
}

void EndPlain() {}

const RowMoveRows kPlain{"plain", FillPlain, CopyPlain, CopyBackwardPlain, EndPlain};

const RowMoveRows* RowsOf(SimdLevel level)
{
    switch (level) {
#if defined(__x86_64__)
    case SimdLevel::kSse2:
        return sse2::RowMovesOf();
    case SimdLevel::kAvx2:
        return avx2::RowMovesOf();
#endif
    default:
        return nullptr;
    }
}

const LevelTables<RowMoveRows>& Tables()
{
    static const LevelTables<RowMoveRows> tables(kPlain, RowsOf);
    return tables;
}

}  // namespace

void Overlay(RowMoveRows& into, const RowMoveRows& rows)
{
    TakeRows(into.name, rows.name);
    TakeRows(into.fillStreaming, rows.fillStreaming);
    TakeRows(into.copyStreaming, rows.copyStreaming);
    TakeRows(into.copyBackward, rows.copyBackward);
    TakeRows(into.endStreaming, rows.endStreaming);
}

const RowMoveRows& RowMovesAt(SimdLevel level) noexcept { return Tables().At(level); }

const RowMoveRows& RowMovesActive() noexcept { return Tables().Active(); }

}  // namespace bxpicbuf

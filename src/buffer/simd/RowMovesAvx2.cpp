// The AVX2 row primitive: a backward copy in 32-byte vectors with every store
// aligned (the streaming rows are those of SSE2).
#include "buffer/RowMoves.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace avx2 {
namespace {

// The bytes after the last 32-byte boundary of the destination are copied
// first (they are the end of the row), then aligned vectors from the end,
// four at a time, then the bytes before the first boundary. The source is
// asked for 512 bytes ahead (below) of the four vectors: the hardware's own
// prefetching follows a falling stream less far (docs/performance.md,
// "Measurements behind the code"). A prefetch never faults, before the
// block's start included; the address is formed as an integer.
// How far below the four vectors the source is asked for, in bytes.
constexpr std::uintptr_t kPrefetchBehind = 512;

void CopyBackwardAvx2(unsigned char* d, const unsigned char* s, std::size_t n)
{
    std::size_t tail = reinterpret_cast<std::uintptr_t>(d + n) & 31u;
    if (tail > n)
        tail = n;
    std::memcpy(d + n - tail, s + n - tail, tail);
    std::size_t i = n - tail;
    for (; i >= 128; i -= 128) {
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(s + i) - kPrefetchBehind;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead - 64), _MM_HINT_T0);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 128));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 96));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 64));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 32));
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i - 32), e);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i - 64), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i - 96), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i - 128), a);
    }
    for (; i >= 32; i -= 32)
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i - 32),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 32)));
    std::memcpy(d, s, i);
}

const RowMoveRows kRows{"avx2", nullptr, nullptr, CopyBackwardAvx2, nullptr};

}  // namespace

const RowMoveRows* OwnRows(Isa, RowsOf<RowMoveRows>) noexcept { return &kRows; }

}  // namespace avx2
}  // namespace bxpicbuf

#else

namespace bxpicbuf {
const RowMoveRows* avx2::OwnRows(Isa, RowsOf<RowMoveRows>) noexcept { return nullptr; }
}  // namespace bxpicbuf

#endif

// The plain and SSE2 row primitives, and the choice of level.
#include "buffer/RowMoves.h"

#include "core/CpuFeatures.h"

#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

const RowMoveLevel kPlain{"plain", FillPlain, CopyPlain, CopyBackwardPlain, EndPlain};

#if defined(__x86_64__) || defined(_M_X64)
const RowMoveLevel kSse2{"sse2", FillStreamingSse2, CopyStreamingSse2, CopyBackwardPlain, EndStreamingSse2};

// Bytes from d to the next 16-byte boundary, at most n.
std::size_t HeadTo16(const unsigned char* d, std::size_t n)
{
    const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(d) & 15u)) & 15u;
    return head < n ? head : n;
}
#endif

}  // namespace

#if defined(__x86_64__) || defined(_M_X64)
// Ordinary stores up to the first 16-byte boundary of d and after the last
// one; streaming stores of 16 bytes in between.
void FillStreamingSse2(unsigned char* d, unsigned char value, std::size_t n)
{
    const std::size_t head = HeadTo16(d, n);
    std::memset(d, value, head);
    d += head;
    n -= head;
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), v);
    }
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), v);
    std::memset(d + i, value, n - i);
}

void CopyStreamingSse2(unsigned char* d, const unsigned char* s, std::size_t n)
{
    const std::size_t head = HeadTo16(d, n);
    std::memcpy(d, s, head);
    d += head;
    s += head;
    n -= head;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    std::memcpy(d + i, s + i, n - i);
}

void EndStreamingSse2() { _mm_sfence(); }
#endif

const RowMoveLevel& RowMovesPlain() noexcept { return kPlain; }

std::size_t RowMoveLevels(const RowMoveLevel* out[], std::size_t capacity) noexcept
{
    std::size_t k = 0;
    if (k < capacity)
        out[k++] = &kPlain;
#if defined(__x86_64__) || defined(_M_X64)
    if (k < capacity)
        out[k++] = &kSse2;
    const RowMoveLevel* avx2 = RowMovesAvx2();
    if (avx2 != nullptr && LevelAvailable(SimdLevel::kAvx2) && k < capacity)
        out[k++] = avx2;
#endif
    return k;
}

const RowMoveLevel& RowMovesBest() noexcept
{
    static const RowMoveLevel* const best = [] {
        const RowMoveLevel* levels[4];
        return levels[RowMoveLevels(levels, 4) - 1];
    }();
    return *best;
}

}  // namespace bxpicbuf

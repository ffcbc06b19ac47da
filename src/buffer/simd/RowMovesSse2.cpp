// The SSE2 row primitives: fills and copies whose stores bypass the caches.
#include "buffer/RowMoves.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace sse2 {
namespace {

// Bytes from d to the next 16-byte boundary, at most n.
std::size_t HeadTo16(const unsigned char* d, std::size_t n)
{
    const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(d) & 15u)) & 15u;
    return head < n ? head : n;
}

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

const RowMoveRows kRows{"sse2", FillStreamingSse2, CopyStreamingSse2, nullptr, EndStreamingSse2};

}  // namespace

const RowMoveRows* OwnRows(Isa, RowsOf<RowMoveRows>) noexcept { return &kRows; }

}  // namespace sse2
}  // namespace bxpicbuf

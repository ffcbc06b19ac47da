// The SSE2 rows of the three-byte fills: 16-byte vectors of the pattern, the
// stores between the row's first and last 16-byte boundaries aligned (and
// streamed for large fills), the row's two ends one unaligned vector each.
#include "draw/PatternRows.h"

#include <emmintrin.h>

#include <cstdint>

namespace bxpicbuf {
namespace sse2 {
namespace {

// The pattern from byte q on: the vector that starts on component q % 3.
__m128i PatternFrom(const unsigned char* pattern, std::size_t q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + q));
}

template <bool kStream> void Store(unsigned char* d, __m128i v)
{
    if (kStream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), v);
    else
        _mm_store_si128(reinterpret_cast<__m128i*>(d), v);
}

// Rows of 16 bytes or more (6 pixels): the first 16 bytes, then aligned
// vectors, then the last 16 bytes, each vector starting on the component of
// its offset in the row. A vector is 16 bytes: one component further on
// from one vector to the next.
template <bool kStream> std::size_t Fill3(unsigned char* d, const unsigned char* pattern, std::size_t n)
{
    const std::size_t bytes = 3 * n;
    if (bytes < 16)
        return 0;
    unsigned char* const end = d + bytes;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), PatternFrom(pattern, 0));
    const std::size_t head = 16 - (reinterpret_cast<std::uintptr_t>(d) & 15u);  // 1 to 16
    unsigned char* p = d + head;
    const std::size_t phase = head % 3;
    const __m128i v0 = PatternFrom(pattern, phase);
    const __m128i v1 = PatternFrom(pattern, (phase + 1) % 3);
    const __m128i v2 = PatternFrom(pattern, (phase + 2) % 3);
    for (; end - p >= 48; p += 48) {
        Store<kStream>(p, v0);
        Store<kStream>(p + 16, v1);
        Store<kStream>(p + 32, v2);
    }
    if (end - p >= 16) {
        Store<kStream>(p, v0);
        p += 16;
        if (end - p >= 16)
            Store<kStream>(p, v1);
    }
    // 16 bytes before the end start on component 2 (16 = 1 modulo 3).
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), PatternFrom(pattern, 2));
    return n;
}

void EndStreamingSse2() { _mm_sfence(); }

const PatternFillRows kRows{"sse2", Fill3<false>, Fill3<true>, EndStreamingSse2};

}  // namespace

const PatternFillRows* OwnRows(Isa, RowsOf<PatternFillRows>) noexcept { return &kRows; }

}  // namespace sse2
}  // namespace bxpicbuf

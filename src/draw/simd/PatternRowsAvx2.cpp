// The AVX2 rows of the three-byte fills: 32-byte vectors of the pattern,
// three of which hold it whole (96 bytes), the stores between the row's first
// and last 32-byte boundaries aligned (and streamed for large fills), the
// row's two ends one unaligned vector each. Rows of 16 to 31 bytes take two
// overlapping 16-byte vectors.
#include "draw/PatternRows.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include <cstdint>

namespace bxpicbuf {
namespace avx2 {
namespace {

// The pattern from byte q on: the vector that starts on component q % 3.
__m256i PatternFrom(const unsigned char* pattern, std::size_t q)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern + q));
}

template <bool kStream> void Store(unsigned char* d, __m256i v)
{
    if (kStream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d), v);
    else
        _mm256_store_si256(reinterpret_cast<__m256i*>(d), v);
}

// A vector is 32 bytes: two components further on from one vector to the
// next, so the three vectors from a boundary start on components phase,
// phase + 2 and phase + 1.
template <bool kStream> std::size_t Fill3(unsigned char* d, const unsigned char* pattern, std::size_t n)
{
    const std::size_t bytes = 3 * n;
    if (bytes < 16)
        return 0;
    unsigned char* const end = d + bytes;
    if (bytes < 32) {
        // 16 bytes before the end start on component 2 (16 = 1 modulo 3).
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 2)));
        return n;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), PatternFrom(pattern, 0));
    const std::size_t head = 32 - (reinterpret_cast<std::uintptr_t>(d) & 31u);  // 1 to 32
    unsigned char* p = d + head;
    const std::size_t phase = head % 3;
    const __m256i v0 = PatternFrom(pattern, phase);
    const __m256i v1 = PatternFrom(pattern, (phase + 2) % 3);
    const __m256i v2 = PatternFrom(pattern, (phase + 1) % 3);
    for (; end - p >= 96; p += 96) {
        Store<kStream>(p, v0);
        Store<kStream>(p + 32, v1);
        Store<kStream>(p + 64, v2);
    }
    if (end - p >= 32) {
        Store<kStream>(p, v0);
        p += 32;
        if (end - p >= 32)
            Store<kStream>(p, v1);
    }
    // 32 bytes before the end start on component 1 (32 = 2 modulo 3).
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 32), PatternFrom(pattern, 1));
    return n;
}

void EndStreamingAvx2() { _mm_sfence(); }

const PatternFillRows kRows{"avx2", Fill3<false>, Fill3<true>, EndStreamingAvx2};

}  // namespace

const PatternFillRows* OwnRows(Isa, RowsOf<PatternFillRows>) noexcept { return &kRows; }

}  // namespace avx2
}  // namespace bxpicbuf

#else

namespace bxpicbuf {
const PatternFillRows* avx2::OwnRows(Isa, RowsOf<PatternFillRows>) noexcept { return nullptr; }
}  // namespace bxpicbuf

#endif

// The conversion rows of the AVX2 level: the colour space in integer lanes
// (ColourAvx2.cpp), 32-byte vectors for the one-component rows. (Compiled
// with -mavx2 alone: no fused multiply-add, which would change results.)
#if defined(__x86_64__) || defined(_M_X64)

#include "convert/simd/ColourAvx2.h"
#include "convert/simd/ConvertRows.h"
#include "convert/simd/Sse41Rows.h"

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace bxpicbuf {
namespace {

inline __m256i Load32(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store32(unsigned char* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// As PlusGray8Sse2, 32 elements at a time.
void PlusGray8Avx2(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    std::int64_t x = 0;
    for (; x + 32 <= n; x += 32)
        Store32(a + x, _mm256_adds_epu8(Load32(a + x), Load32(b + x)));
    PlusGray8Plain(a + x, b + x, n - x);
}

void PlusGray64Avx2(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    std::int64_t x = 0;
    for (; x + 8 <= n; x += 8) {
        double* pa = reinterpret_cast<double*>(a + 8 * x);
        const double* pb = reinterpret_cast<const double*>(b + 8 * x);
        const __m256d a0 = _mm256_loadu_pd(pa), a1 = _mm256_loadu_pd(pa + 4);
        const __m256d b0 = _mm256_loadu_pd(pb), b1 = _mm256_loadu_pd(pb + 4);
        _mm256_storeu_pd(pa, _mm256_add_pd(b0, a0));
        _mm256_storeu_pd(pa + 4, _mm256_add_pd(b1, a1));
    }
    PlusGray64Plain(a + 8 * x, b + 8 * x, n - x);
}

void BytesToWordsAvx2(unsigned char* out, const unsigned char* in, std::int64_t n, unsigned shift)
{
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16)
        Store32(out + 2 * i, _mm256_sll_epi16(_mm256_cvtepu8_epi16(Load16(in + i)), count));
    BytesToWordsPlain(out + 2 * i, in + i, n - i, shift);
}

const ConvertRowTable kAvx2 = {
    RgbToYuvBytesAvx2,     YuvToRgbBytesAvx2,     RgbToYuvWordsAvx2,     YuvToRgbWordsAvx2,
    PlusGray8Avx2,         PlusGray64Avx2,        ExtractRgb8Sse41,      InsertRgb8Sse41,
    AverageRgb8Sse41,      RepeatGray8Sse41,      BytesToWordsAvx2,
};

}  // namespace

const ConvertRowTable& ConvertRowsAvx2() noexcept { return kAvx2; }

}  // namespace bxpicbuf

#endif

// The conversion rows of the AVX2 level: four doubles in one register for
// the colour space, 32-byte vectors for the one-component rows. (Compiled
// with -mavx2 alone: no fused multiply-add, which would change results.)
#if defined(__x86_64__) || defined(_M_X64)

#include "convert/simd/ConvertRows.h"
#include "convert/simd/Sse41Rows.h"

#include <immintrin.h>

namespace bxpicbuf {
namespace {

struct Quad256
{
    using D = __m256d;
    static D Splat(double v) { return _mm256_set1_pd(v); }
    static D FromInt(__m128i i) { return _mm256_cvtepi32_pd(i); }
    static __m128i ToInt(D d) { return _mm256_cvttpd_epi32(d); }
    static D Add(D a, D b) { return _mm256_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D Max(D a, D b) { return _mm256_max_pd(a, b); }
    static D Min(D a, D b) { return _mm256_min_pd(a, b); }
    static D Trunc(D a) { return _mm256_round_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
};

using Colour = ColourRows<Quad256>;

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
    Colour::RgbToYuvBytes, Colour::YuvToRgbBytes, Colour::RgbToYuvWords, Colour::YuvToRgbWords,
    PlusGray8Avx2,         PlusGray64Avx2,        ExtractRgb8Sse41,      InsertRgb8Sse41,
    AverageRgb8Sse41,      RepeatGray8Sse41,      BytesToWordsAvx2,
};

}  // namespace

const ConvertRowTable& ConvertRowsAvx2() noexcept { return kAvx2; }

}  // namespace bxpicbuf

#endif

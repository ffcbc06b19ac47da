// The conversion rows of the AVX2 level: four doubles in one register for
// the colour space, 32-byte vectors for the one-component rows. (Compiled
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

// Controls that put component c of the four pixels of group g, as loaded
// by Quad256::LoadGroup, into byte 0 (bytes) or bytes 0 and 1 (words) of
// the four 64-bit lanes, the other bytes 0.
struct WideControls
{
    std::array<std::array<std::array<std::int8_t, 32>, 3>, 4> c{};
};

constexpr WideControls MakeWideControls(int e)
{
    WideControls k{};
    for (int g = 0; g < 4 / e; ++g)
        for (int c = 0; c < 3; ++c)
            for (int q = 0; q < 32; ++q) {
                const int lane = q / 8, b = q % 8;
                const int pos = (3 * (4 * g + lane) + c) * e + b;  // byte within the block
                const int base = e == 1 ? ByteLoadOffset(g) : 24 * g + 8 * (q / 16);
                k.c[g][c][q] = static_cast<std::int8_t>(b < e ? pos - base : -128);
            }
    return k;
}

constexpr WideControls kByteWide = MakeWideControls(1);
constexpr WideControls kWordWide = MakeWideControls(2);

struct Quad256
{
    using D = __m256d;
    static D Splat(double v) { return _mm256_set1_pd(v); }
    // Each component lands in the low bits of a 64-bit lane whose high bits
    // are then set to those of 2^52: that double is 2^52 + v exactly, and
    // subtracting 2^52 leaves v. Bytes: both halves hold the group's 16
    // loaded bytes; words: the low half pixels 0 and 1, the high half 2 and 3.
    template <int E, int G>
    static void LoadGroup(const unsigned char* s, D out[3])
    {
        __m256i v;
        if constexpr (E == 1)
            v = _mm256_broadcastsi128_si256(Load16(s + ByteLoadOffset(G)));
        else
            v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(s + 24 * G)), Load16(s + 24 * G + 8), 1);
        const WideControls& k = E == 1 ? kByteWide : kWordWide;
        const __m256i bits = _mm256_set1_epi64x(0x4330000000000000);
        const __m256d two52 = _mm256_set1_pd(4503599627370496.0);
        for (int c = 0; c < 3; ++c) {
            const __m256i control = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k.c[G][c].data()));
            const __m256i lanes = _mm256_or_si256(_mm256_shuffle_epi8(v, control), bits);
            out[c] = _mm256_sub_pd(_mm256_castsi256_pd(lanes), two52);
        }
    }
    static __m128i ToInt(D d) { return _mm256_cvttpd_epi32(d); }
    static D Add(D a, D b) { return _mm256_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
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
    RgbToYuvBytesAvx2,     YuvToRgbBytesAvx2,     RgbToYuvWordsAvx2,     YuvToRgbWordsAvx2,
    PlusGray8Avx2,         PlusGray64Avx2,        ExtractRgb8Sse41,      InsertRgb8Sse41,
    AverageRgb8Sse41,      RepeatGray8Sse41,      BytesToWordsAvx2,
};

}  // namespace

const ConvertRowTable& ConvertRowsAvx2() noexcept { return kAvx2; }

}  // namespace bxpicbuf

#endif

// The colour-space rows of the AVX2 level: the four arithmetic sets
// (RGB to YUV and back, bytes and words) in integer and float lanes, with the
// compile-time checks of their exactness (docs/exactness.md). Only
// ColorAvx2.cpp includes this.
#ifndef BXPICBUF_CONVERT_SIMD_COLORARITHMETICAVX2_H
#define BXPICBUF_CONVERT_SIMD_COLORARITHMETICAVX2_H

#include "convert/simd/ColorAvx2.h"
#include "convert/simd/ColorLoadAvx2.h"

namespace bxpicbuf {
namespace avx2 {
namespace {
// ---- The pixel arithmetic ----
//
// Word pairs arrive with the offset O subtracted from both halves (as signed
// 16-bit values; for words that is the top bit flipped), so that
// _mm256_madd_epi16 forms the weighted sums; the offsets are added back in
// the constants. Byte components fit a signed 16-bit half as they are; the
// lanes that take them so say kOffsetInputs = false.

// (B, G, R) -> (Y, V, U). Input pairs (G - O, R - O) and (B - O, -) (bytes:
// (G, R) and (B, -)).
//
// V and U depend on the difference R - Y (B - Y) alone, and for every
// difference a component can give, the plain double expression equals the
// integer form, ties included: checked here at compile time over the whole
// range (compile-time double arithmetic rounds as at run time). So only Y
// has ties, which the row redoes by the plain code.

template <class Form> constexpr int ClampTo(long long v)
{
    return v <= 0 ? 0 : (v >= Form::kMax ? Form::kMax : static_cast<int>(v));
}

// Every difference in first..last; the words' range is checked in pieces,
// each within what a compiler evaluates in one constant expression.
template <class Form> constexpr bool DifferenceNeedsNoTies(int weight, double factor, int first, int last)
{
    for (int d = first; d <= last; ++d) {
        const int plain = static_cast<int>((d * factor + Form::kOffset) + 0.5);
        const long long n = static_cast<long long>(weight) * d + 1000LL * Form::kOffset + 500;
        if (ClampTo<Form>(plain) != ClampTo<Form>(n > 0 ? n / 1000 : 0))
            return false;
    }
    return true;
}

// Piece k of eight of the words' differences, for both factors.
template <int kPiece> constexpr bool WordDifferencesNeedNoTies()
{
    constexpr int kPieceSize = (2 * WordForm::kMax + 1 + 7) / 8;
    constexpr int first = -WordForm::kMax + kPiece * kPieceSize;
    constexpr int last = first + kPieceSize - 1 < WordForm::kMax ? first + kPieceSize - 1 : WordForm::kMax;
    return DifferenceNeedsNoTies<WordForm>(713, 0.713, first, last) &&
           DifferenceNeedsNoTies<WordForm>(564, 0.564, first, last);
}

static_assert(DifferenceNeedsNoTies<ByteForm>(713, 0.713, -255, 255) &&
                  DifferenceNeedsNoTies<ByteForm>(564, 0.564, -255, 255),
              "");
static_assert(WordDifferencesNeedNoTies<0>(), "");
static_assert(WordDifferencesNeedNoTies<1>(), "");
static_assert(WordDifferencesNeedNoTies<2>(), "");
static_assert(WordDifferencesNeedNoTies<3>(), "");
static_assert(WordDifferencesNeedNoTies<4>(), "");
static_assert(WordDifferencesNeedNoTies<5>(), "");
static_assert(WordDifferencesNeedNoTies<6>(), "");
static_assert(WordDifferencesNeedNoTies<7>(), "");

// Bytes, from the pairs (G, R) and (B, -) as they are: 587G + 299R + 114B +
// 500, and with the pairs (Y, R), (B, Y) whose weighted sums are 713(R - Y)
// and 564(B - Y) the numerators of V and U, 713(R - Y) + 1000 O + 500 and
// 564(B - Y) + 1000 O + 500.
inline __m256i LumaNumerator(__m256i gr, __m256i b)
{
    return _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(gr, Factors<587, 299>()), _mm256_madd_epi16(b, Factors<114, 0>())),
        Splat<500>());
}
template <int O> inline __m256i VNumerator(__m256i gr, __m256i y)
{
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_blend_epi16(gr, y, 0x55), Factors<-713, 713>()),
                            Splat<1000 * O + 500>());
}
template <int O> inline __m256i UNumerator(__m256i b, __m256i y)
{
    return _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_blend_epi16(b, _mm256_slli_epi32(y, 16), 0xAA), Factors<564, -564>()),
        Splat<1000 * O + 500>());
}

// A constant the compiler cannot see into. Multiplied by a visible 228 or
// 1000, a lane becomes a chain of shifts and additions, which here is slower
// than the one multiply instruction it replaces.
inline __m256i Opaque(__m256i v)
{
#if defined(__GNUC__)
    __asm__("" : "+x"(v));
#endif
    return v;
}

// ---- Words ----
//
// Quotients by 1000 in float, exact for the numerators that occur here
// (docs/exactness.md, "Quotients by 1000 in float"; QuotientBy125 in the
// header is the same single-precision step, checked over every m < 2^23).
inline __m256i QuotientsBy125(__m256i m)
{
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(m), _mm256_set1_ps(kReciprocal125)));
}

// (B, G, R) -> (Y, V, U). Input pairs (G - O, R - O) and (-, B - O); the
// low half of the second holds -O, which a factor 0 drops.
// Back returns the lanes whose Y ties, bit l for lane l.
struct RgbToYuvWordLanes
{
    static constexpr int kRegisters = 4;
    static constexpr bool kTies = true;
    static constexpr bool kPackedWords = false;
    static constexpr bool kOffsetInputs = true;
    static constexpr int kPairA[2] = {1, 2}, kPairB[2] = {-1, 0};

    struct State
    {
        __m256i gr, b, n, y;
    };
    static void Front(__m256i gr, __m256i b, State& st)
    {
        constexpr int O = WordForm::kOffset;
        // 587G + 299R + 114B + 500.
        st.gr = gr;
        st.b = b;
        st.n = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(gr, Factors<587, 299>()), _mm256_madd_epi16(b, Factors<0, 114>())),
            Splat<1000 * O + 500>());
        st.y = QuotientsBy125(_mm256_srli_epi32(st.n, 3));
    }
    static unsigned Back(const State& st, __m256i out[3])
    {
        constexpr int O = WordForm::kOffset;
        const __m256i constant = Splat<1000 * O + 500>();
        const __m256i gr = st.gr, b = st.b, n = st.n, y = st.y;
        const __m256i yo = _mm256_sub_epi32(y, Splat<O>());  // fits 16 bits
        // 713(R - Y) and 564(B - Y) from the pairs (Y - O, R - O), (Y - O, B - O).
        const __m256i nv =
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_blend_epi16(gr, yo, 0x55), Factors<-713, 713>()), constant);
        const __m256i nu =
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_blend_epi16(yo, b, 0xAA), Factors<-564, 564>()), constant);
        out[0] = y;
        out[1] = QuotientsBy125(_mm256_srai_epi32(nv, 3));
        out[2] = QuotientsBy125(_mm256_srai_epi32(nu, 3));
        return static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(n, _mm256_mullo_epi32(y, Opaque(Splat<1000>()))))));
    }
};

// (Y, V, U) -> (B, G, R). With v = V - O and u = U - O,
//   floor(R' numerator / 1426) = Y + floor((2000v + 713) / 1426)
//                              = Y + v + round(287v / 713),
//   floor(B' numerator / 282)  = Y + u + round(109u / 141),
// since 1000/713 = 1 + 287/713 and 250/141 = 1 + 109/141, and neither
// quotient is ever half an integer (that would need an even number to equal
// an odd multiple of an odd divisor). 287v and 109u are exact in float, and
// rounding their products with RN(1/713) and RN(1/141) to the nearest integer
// gives the exact round for every v and u: checked at compile time below.
// The numerators are odd and never multiples of their even divisors, so the
// truncation toward zero is the floor, plus one where the floor is negative.
constexpr bool NearestIsExact(int k, int d, int a, int b)
{
    const float c = 1.0f / static_cast<float>(d);
    for (int v = -32768; v <= 32767; ++v) {
        const double p = static_cast<double>(static_cast<float>(k * v) * c) + 0.5;
        const long long nearest = static_cast<long long>(p + 65536.0) - 65536;
        const long long n = static_cast<long long>(2 * a) * v + b, floor = (n >= 0 ? n : n - 2 * b + 1) / (2 * b);
        if (p == static_cast<double>(nearest) || v + nearest != floor)
            return false;
    }
    return true;
}
static_assert(NearestIsExact(287, 713, 1000, 713) && NearestIsExact(109, 141, 250, 141), "");

// Rounds to nearest in the current rounding mode: the default one, which
// the double arithmetic of the plain rows takes as well.
inline __m256i Nearest(__m256i n, float reciprocal)
{
    return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(reciprocal)));
}
inline __m256i TowardZero(__m256i floor) { return _mm256_add_epi32(floor, _mm256_srli_epi32(floor, 31)); }

// Bounds of R' and B' and of the numerator of G' with them.
constexpr std::int64_t kLoR = -(65535287 / 1426), kHiR = (2000LL * 32767 + 1426LL * 65535 + 713) / 1426;
constexpr std::int64_t kLoB = -(16383859 / 282), kHiB = (500LL * 32767 + 282LL * 65535 + 141) / 282;
static_assert(2000LL * 65535 - 228 * kLoB - 598 * kLoR + 587 < (1LL << 28), "");
static_assert(-228 * kHiB - 598 * kHiR + 587 > -(1LL << 27), "");

// G' = floor(n' / 1174) with n' = n + 587 the numerator of G' above, from
// n = 2000Y - 228B' - 598R' (the 587 left out), -2^27 < n < 2^28: the float
// estimate q0 = trunc(float(n) * RN(1/1174)) of n / 1174 = x - 1/2, x = n'/1174,
// is off by less than 0.03 (float(n): 8 / 1174; the reciprocal: 2^-24 of at
// most 2.3e5; the product: half a unit of 2^-6), so for x >= 0.53 it is
// floor(x) - 1 or floor(x), and the exact remainder r = n - 1174 q0 tells
// which: floor(x) = q0 + (r >= 587). For 0 <= x < 0.53, q0 = 0 and r < 587.
// For x < 0, q0 <= 0 and again r < 587: the result is at most 0 and clamps
// to 0. Quotients above 65535 saturate in the pack.

inline __m256i GreenQuotient(__m256i n)
{
    const __m256i q0 = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(1.0f / 1174.0f)));
    const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q0, Splat<1174>()));
    return _mm256_sub_epi32(q0, _mm256_cmpgt_epi32(r, Splat<586>()));
}

// Input pairs (V - O, Y - O) and (U - O, Y - O).
struct YuvToRgbWordLanes
{
    static constexpr int kRegisters = 2;
    static constexpr bool kTies = false;
    static constexpr bool kOffsetInputs = true;
    static constexpr int kPairA[2] = {1, 0}, kPairB[2] = {2, 0};

    // B' and R' clamped (the saturating pack) and packed as words, B at
    // bytes 0..7 and R at 8..15 of each half, and the numerator of G': one
    // register less to carry between the halves of the pipeline.
    static constexpr bool kPackedWords = true;
    struct State
    {
        __m256i br, ng;
    };
    static void Front(__m256i vy, __m256i uy, State& st)
    {
        constexpr int O = WordForm::kOffset;
        const __m256i r =
            TowardZero(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(vy, Factors<1, 1>()), Splat<O>()),
                                        Nearest(_mm256_madd_epi16(vy, Factors<287, 0>()), 1.0f / 713.0f)));
        const __m256i b =
            TowardZero(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(uy, Factors<1, 1>()), Splat<O>()),
                                        Nearest(_mm256_madd_epi16(uy, Factors<109, 0>()), 1.0f / 141.0f)));
        // 2000Y - 228B' - 598R'.
        const __m256i ng = _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_add_epi32(_mm256_madd_epi16(vy, Factors<0, 2000>()), Splat<2000 * O>()),
                             _mm256_mullo_epi32(b, Opaque(Splat<228>()))),
            _mm256_mullo_epi32(r, Splat<598>()));
        st.br = _mm256_packus_epi32(b, r);
        st.ng = ng;
    }
    // out[0]: B and R packed, out[1]: G packed twice.
    static unsigned Back(const State& st, __m256i out[3])
    {
        const __m256i g = GreenQuotient(st.ng);
        out[0] = st.br;
        out[1] = _mm256_packus_epi32(g, g);
        return 0;
    }
};

// Bytes: every numerator lies within +-2^20, so it converts to a float
// exactly, and with the float reciprocal c of D (relative error at most
// 2^-24) the product n * c, rounded once more, differs from n / D by at most
// |n / D| * 2^-23 * 1.0001 < 1 / (8D). That is less than the distance 1/D
// from every integer of a numerator that is not a multiple of D, so
// truncating the float product gives trunc(n / D), negative ones included.
inline __m256 Reciprocal(float d) { return _mm256_set1_ps(1.0f / d); }
inline __m256i FloatQuotient(__m256i n, __m256 reciprocal)
{
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), reciprocal));
}

// Bytes: quotients in float. The ties of U (B - Y = +-125, numerators
// 199000 and 58000; V has none) come out as the exact quotient, which the
// float product reaches there, and a negative numerator gives at most 0.
// Back returns the lanes whose Y ties, bit l for lane l.
struct RgbToYuvByteLanes
{
    static constexpr int kRegisters = 2;
    static constexpr bool kTies = true;
    static constexpr bool kPackedWords = false;
    static constexpr bool kOffsetInputs = false;
    static constexpr int kPairA[2] = {1, 2}, kPairB[2] = {0, -1};

    static constexpr float kPerMille = 1.0f / 1000.0f;
    static_assert(199000.0f * kPerMille >= 199.0f && 58000.0f * kPerMille >= 58.0f, "");
    struct State
    {
        __m256i gr, b;
        __m256 n, q;
    };
    static void Front(__m256i gr, __m256i b, State& st)
    {
        st.gr = gr;
        st.b = b;
        st.n = _mm256_cvtepi32_ps(LumaNumerator(gr, b));
        st.q = _mm256_mul_ps(st.n, _mm256_set1_ps(kPerMille));
    }
    static unsigned Back(const State& st, __m256i out[3])
    {
        constexpr int O = ByteForm::kOffset;
        const __m256 k = _mm256_set1_ps(kPerMille);
        const __m256i gr = st.gr, b = st.b;
        const __m256 n = st.n, q = st.q;
        const __m256i y = _mm256_cvttps_epi32(q);
        out[0] = y;
        out[1] = FloatQuotient(VNumerator<O>(gr, y), k);
        out[2] = FloatQuotient(UNumerator<O>(b, y), k);
        // A multiple of 1000 is 1000 times its quotient rounded to nearest
        // (exact in float: at most 1000 * 256).
        const __m256 nearest = _mm256_round_ps(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        return static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(nearest, _mm256_set1_ps(1000.0f)), n, _CMP_EQ_OQ)));
    }
};

// R' and B' of bytes lie within -226..480 and pair up in 16 bits for G'.
struct YuvToRgbByteLanes
{
    static constexpr int kRegisters = 2;
    static constexpr int kPairA[2] = {1, 0}, kPairB[2] = {2, 0};

    static constexpr bool kTies = false;
    static constexpr bool kPackedWords = false;
    static constexpr bool kOffsetInputs = true;

    struct State
    {
        __m256i r, b, ng;
    };
    static void Front(__m256i vy, __m256i uy, State& st)
    {
        constexpr int O = ByteForm::kOffset;
        const __m256i nr = _mm256_add_epi32(_mm256_madd_epi16(vy, Factors<2000, 1426>()), Splat<1426 * O + 713>());
        const __m256i nb = _mm256_add_epi32(_mm256_madd_epi16(uy, Factors<500, 282>()), Splat<282 * O + 141>());
        const __m256i r = FloatQuotient(nr, Reciprocal(1426.0f));
        const __m256i b = FloatQuotient(nb, Reciprocal(282.0f));
        const __m256i br = _mm256_blend_epi16(b, _mm256_slli_epi32(r, 16), 0xAA);
        const __m256i ng = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(vy, Factors<0, 2000>()), _mm256_madd_epi16(br, Factors<-228, -598>())),
            Splat<2000 * O + 587>());
        st.r = r;
        st.b = b;
        st.ng = ng;
    }
    static unsigned Back(const State& st, __m256i out[3])
    {
        out[0] = st.b;
        out[1] = FloatQuotient(st.ng, Reciprocal(1174.0f));  // negative: at most 0, clamped to 0
        out[2] = st.r;
        return 0;
    }
};

}  // namespace
}  // namespace avx2
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_COLORARITHMETICAVX2_H

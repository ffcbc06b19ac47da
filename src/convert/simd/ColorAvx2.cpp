// The colour-space rows of the AVX2 level, in 32-bit lanes, eight pixels per
// register. (Compiled with -mavx2 alone: no fused multiply-add.)
//
// Why these integer and float forms give the bytes of the double code in
// PlainRows.h is shown in docs/exactness.md ("Colour space in integer lanes");
// the static_asserts below check the cases that the argument leaves to
// computation.

#include "convert/simd/ColorAvx2.h"
#include "convert/PlainRows.h"
#include "convert/simd/Bytes16.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace avx2 {
namespace {

// Constants as 32-byte blocks in memory, which the arithmetic reads as
// operands (set1 would rebuild them in the loop once registers run out).
template <std::int32_t V> struct Lanes32
{
    alignas(32) static constexpr std::int32_t v[8] = {V, V, V, V, V, V, V, V};
};
template <std::int32_t V> inline __m256i Splat()
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(Lanes32<V>::v));
}
// Two 16-bit factors per 32-bit lane: Lo for the low half, Hi for the high.
template <int Lo, int Hi> inline __m256i Factors()
{
    static_assert(Lo >= -32768 && Lo < 32768 && Hi >= -32768 && Hi < 32768, "");
    return Splat<static_cast<std::int32_t>(static_cast<std::int64_t>(Hi) * 65536 + (Lo + 65536) % 65536)>();
}

// ---- Loading pixels into lanes ----
//
// Each 32-bit lane holds one pixel as a pair of components, one per 16-bit
// half (a byte zero-extended, or a word). Bytes: a block of 16 pixels (48
// bytes) gives two registers; register g holds pixels 4g..4g+3 in its low
// 128 bits and 8+4g..11+4g in its high 128 bits, loaded from 16 bytes at
// 12g and at 24 (g = 0) or 32 (g = 1, so as not to read past the block).
// Words: every 8 pixels (48 bytes) give one register, register g of a block
// pixels 8g..8g+3 low and 8g+4..8g+7 high. Each half comes from 16 bytes at
// its start (pixels 0, 1) and 16 bytes 8 further on (pixels 2, 3); one
// shuffle of each puts both pairs of its two pixels side by side, and two
// unpacks sort them into the register of each pair.
using LaneControl = std::array<std::int8_t, 32>;

// Bytes: lo and hi name the components of the two 16-bit halves (-1: none,
// left 0); lane l of each 128-bit half takes pixel l from byte 3l of the low
// half's 16 loaded bytes, or byte start1 + 3l of the high half's.
constexpr LaneControl MakeByteControl(int lo, int hi, int start1)
{
    LaneControl c{};
    for (int h = 0; h < 2; ++h)
        for (int l = 0; l < 4; ++l)
            for (int q = 0; q < 4; ++q) {
                const int comp = q < 2 ? lo : hi;
                const bool used = comp >= 0 && q % 2 == 0;
                const int at = (h == 0 ? 0 : start1) + 3 * l + comp;
                c[16 * h + 4 * l + q] = static_cast<std::int8_t>(used ? at : -128);
            }
    return c;
}

// Words: lanes 0, 1 of each half take pair (a0, a1) of pixels first and
// first + 1, lanes 2, 3 pair (b0, b1) of the same pixels; pixel p starts at
// byte start + 6p of the 16 loaded bytes.
constexpr LaneControl MakeWordControl(int a0, int a1, int b0, int b1, int first, int start)
{
    LaneControl c{};
    for (int h = 0; h < 2; ++h)
        for (int l = 0; l < 4; ++l)
            for (int q = 0; q < 4; ++q) {
                const int comp = l < 2 ? (q < 2 ? a0 : a1) : (q < 2 ? b0 : b1);
                const int at = start + 6 * (first + l % 2) + 2 * comp + q % 2;
                c[16 * h + 4 * l + q] = static_cast<std::int8_t>(comp >= 0 ? at : -128);
            }
    return c;
}

inline __m256i Load2x16(const unsigned char* lo, const unsigned char* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(lo)), Load16(hi), 1);
}

inline __m256i Shuffle(__m256i v, const LaneControl& c)
{
    return _mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.data())));
}

// The pairs (A0, A1) and (B0, B1) of register g of the block at s.
template <int E, int A0, int A1, int B0, int B1>
inline void LoadPairs(const unsigned char* s, int g, __m256i& pa, __m256i& pb)
{
    if constexpr (E == 1) {
        static constexpr LaneControl kA[2] = {MakeByteControl(A0, A1, 0), MakeByteControl(A0, A1, 4)};
        static constexpr LaneControl kB[2] = {MakeByteControl(B0, B1, 0), MakeByteControl(B0, B1, 4)};
        const __m256i raw = Load2x16(s + 12 * g, s + (g == 0 ? 24 : 32));
        pa = Shuffle(raw, kA[g]);
        pb = Shuffle(raw, kB[g]);
    } else {
        static constexpr LaneControl kFirst = MakeWordControl(A0, A1, B0, B1, 0, 0);
        static constexpr LaneControl kLast = MakeWordControl(A0, A1, B0, B1, 2, -8);
        s += 48 * g;
        const __m256i lo = Shuffle(Load2x16(s, s + 24), kFirst), hi = Shuffle(Load2x16(s + 8, s + 32), kLast);
        pa = _mm256_unpacklo_epi64(lo, hi);
        pb = _mm256_unpackhi_epi64(lo, hi);
    }
}

// ---- The pixel arithmetic ----
//
// Pairs arrive with the offset O subtracted from both halves (as signed
// 16-bit values; for words that is the top bit flipped), so that
// _mm256_madd_epi16 forms the weighted sums; the offsets are added back in
// the constants.

// (B, G, R) -> (Y, V, U). Input pairs (G - O, R - O) and (B - O, -).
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

// 587G + 299R + 114B + 500, and the pairs (Y - O, R - O), (B - O, Y - O)
// whose weighted sums are 713(R - Y) and 564(B - Y).
template <int O> inline __m256i LumaNumerator(__m256i gr, __m256i b)
{
    return _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(gr, Factors<587, 299>()), _mm256_madd_epi16(b, Factors<114, 0>())),
        Splat<1000 * O + 500>());
}
template <int O> inline __m256i VNumerator(__m256i gr, __m256i yo)
{
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_blend_epi16(gr, yo, 0x55), Factors<-713, 713>()),
                            Splat<1000 * O + 500>());
}
template <int O> inline __m256i UNumerator(__m256i b, __m256i yo)
{
    return _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_blend_epi16(b, _mm256_slli_epi32(yo, 16), 0xAA), Factors<564, -564>()),
        Splat<1000 * O + 500>());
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
// Returns the lanes whose Y ties.
struct RgbToYuvWordLanes
{
    static constexpr int kRegisters = 4;
    static constexpr bool kTies = true;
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
    static __m256i Back(const State& st, __m256i out[3])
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
        return _mm256_cmpeq_epi32(n, _mm256_mullo_epi32(y, Splat<1000>()));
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

// A constant the compiler cannot see into. Multiplied by a visible 228, a
// lane becomes a chain of five shifts and additions, which here is slower
// than the one multiply instruction it replaces.
inline __m256i Opaque(__m256i v)
{
#if defined(__GNUC__)
    __asm__("" : "+x"(v));
#endif
    return v;
}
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
    static constexpr int kPairA[2] = {1, 0}, kPairB[2] = {2, 0};

    struct State
    {
        __m256i r, b, ng;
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
        st.r = r;
        st.b = b;
        st.ng = ng;
    }
    static __m256i Back(const State& st, __m256i out[3])
    {
        out[0] = st.b;
        out[1] = GreenQuotient(st.ng);
        out[2] = st.r;
        return _mm256_setzero_si256();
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
// Returns the lanes whose Y ties.
struct RgbToYuvByteLanes
{
    static constexpr int kRegisters = 2;
    static constexpr bool kTies = true;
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
        constexpr int O = ByteForm::kOffset;
        st.gr = gr;
        st.b = b;
        st.n = _mm256_cvtepi32_ps(LumaNumerator<O>(gr, b));
        st.q = _mm256_mul_ps(st.n, _mm256_set1_ps(kPerMille));
    }
    static __m256i Back(const State& st, __m256i out[3])
    {
        constexpr int O = ByteForm::kOffset;
        const __m256 k = _mm256_set1_ps(kPerMille);
        const __m256i gr = st.gr, b = st.b;
        const __m256 n = st.n, q = st.q;
        const __m256i y = _mm256_cvttps_epi32(q);
        const __m256i yo = _mm256_sub_epi32(y, Splat<O>());
        out[0] = y;
        out[1] = FloatQuotient(VNumerator<O>(gr, yo), k);
        out[2] = FloatQuotient(UNumerator<O>(b, yo), k);
        // A multiple of 1000 is 1000 times its quotient rounded to nearest
        // (exact in float: at most 1000 * 256).
        const __m256 nearest = _mm256_round_ps(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        return _mm256_castps_si256(_mm256_cmp_ps(_mm256_mul_ps(nearest, _mm256_set1_ps(1000.0f)), n, _CMP_EQ_OQ));
    }
};

// R' and B' of bytes lie within -226..480 and pair up in 16 bits for G'.
struct YuvToRgbByteLanes
{
    static constexpr int kRegisters = 2;
    static constexpr int kPairA[2] = {1, 0}, kPairB[2] = {2, 0};

    static constexpr bool kTies = false;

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
    static __m256i Back(const State& st, __m256i out[3])
    {
        out[0] = st.b;
        out[1] = FloatQuotient(st.ng, Reciprocal(1174.0f));  // negative: at most 0, clamped to 0
        out[2] = st.r;
        return _mm256_setzero_si256();
    }
};

// ---- Storing ----
//
// Lanes to components clamped to 0..M by saturation (bytes: int32 -> int16
// -> uint8; words: int32 -> uint16), then interleaved by byte shuffles
// within each 128-bit half, where the packing leaves the four pixels of that
// half: words as Y0..Y3 V0..V3 | U0..U3 U0..U3 (two registers), bytes as
// Y0..Y3 V0..V3 U0..U3 U0..U3 (one register). (Names for the RGB order are
// B, G, R in place of Y, V, U.)

// The bytes of the p-th pixel-ordered byte of four packed pixels: byte j is
// component j % 3 of pixel j / 3 (words: element j / 2 of that order).
constexpr int PackedByte(int e, int j)
{
    const int elem = j / e, pixel = elem / 3, comp = elem % 3;
    return (4 * comp + pixel) * e + j % e;
}

// Control that moves pixel-ordered bytes first..first+count-1 of the packed
// four pixels (taken from the register holding component `which`: words 0 =
// the Y/V register, 1 = the U register) to bytes to..to+count-1 of the half.
// Bytes not moved become 0.
struct HalfMove
{
    int first, count, to;
};

constexpr LaneControl MakeStoreControl(int e, int which, HalfMove lo, HalfMove hi)
{
    LaneControl c{};
    for (int h = 0; h < 2; ++h) {
        const HalfMove m = h == 0 ? lo : hi;
        for (int q = 0; q < 16; ++q) {
            std::int8_t v = -128;
            const int j = m.first + q - m.to;
            if (q >= m.to && q < m.to + m.count) {
                const int at = PackedByte(e, j);
                // Words: Y and V bytes lie in the first register, U in the second.
                const int reg = e == 2 ? (at >= 16 ? 1 : 0) : 0;
                if (reg == which)
                    v = static_cast<std::int8_t>(e == 2 && at >= 16 ? at - 16 : at);
            }
            c[16 * h + q] = v;
        }
    }
    return c;
}

// Words: eight pixels, 48 bytes, 24 per half.
inline void StoreWords(unsigned char* d, const __m256i out[3])
{
    static constexpr LaneControl kFirst[2] = {MakeStoreControl(2, 0, {0, 16, 0}, {0, 16, 0}),
                                              MakeStoreControl(2, 1, {0, 16, 0}, {0, 16, 0})};
    static constexpr LaneControl kRest[2] = {MakeStoreControl(2, 0, {16, 8, 0}, {16, 8, 0}),
                                             MakeStoreControl(2, 1, {16, 8, 0}, {16, 8, 0})};
    // The words of Y/V: packed Y at bytes 0..7, V at 8..15; of U: U at 0..7.
    const __m256i yv = _mm256_packus_epi32(out[0], out[1]);
    const __m256i uu = _mm256_packus_epi32(out[2], out[2]);
    const __m256i first = _mm256_or_si256(Shuffle(yv, kFirst[0]), Shuffle(uu, kFirst[1]));
    const __m256i rest = _mm256_or_si256(Shuffle(yv, kRest[0]), Shuffle(uu, kRest[1]));
    Store16(d, _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(rest));
    Store16(d + 24, _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(rest, 1));
}

// Bytes: sixteen pixels; register g holds pixels 4g.. (low half) and 8+4g..
// (high half), twelve bytes of output each: A = 0..3, B = 4..7, C = 8..11,
// D = 12..15 in the low and high halves of registers 0 and 1. The block's
// three 16-byte stores are A B[0..3] | B[4..11] C[0..7] | C[8..11] D.
inline __m256i PackBytes(const __m256i out[3])
{
    return _mm256_packus_epi16(_mm256_packs_epi32(out[0], out[1]), _mm256_packs_epi32(out[2], out[2]));
}

inline void StoreBytes(unsigned char* d, const __m256i out[2][3])
{
    static constexpr LaneControl kOuter0 = MakeStoreControl(1, 0, {0, 12, 0}, {8, 4, 0});
    static constexpr LaneControl kOuter1 = MakeStoreControl(1, 0, {0, 4, 12}, {0, 12, 4});
    static constexpr LaneControl kMiddle0 = MakeStoreControl(1, 0, {0, 0, 0}, {0, 8, 8});
    static constexpr LaneControl kMiddle1 = MakeStoreControl(1, 0, {4, 8, 0}, {0, 0, 0});
    const __m256i r0 = PackBytes(out[0]), r1 = PackBytes(out[1]);
    const __m256i outer = _mm256_or_si256(Shuffle(r0, kOuter0), Shuffle(r1, kOuter1));
    const __m256i middle = _mm256_or_si256(Shuffle(r0, kMiddle0), Shuffle(r1, kMiddle1));
    Store16(d, _mm256_castsi256_si128(outer));
    Store16(d + 16, _mm_or_si128(_mm256_castsi256_si128(middle), _mm256_extracti128_si256(middle, 1)));
    Store16(d + 32, _mm256_extracti128_si256(outer, 1));
}

// ---- Rows ----

// The pixels of a block that lane l of its registers holds: bytes l < 4:
// 4g + l, l >= 4: 8 + 4g + l - 4 for registers g = 0, 1; words: l.
template <int E> constexpr int PixelOfLane(int l, int g)
{
    return E == 2 ? 8 * g + l : (l < 4 ? 4 * g + l : 4 + 4 * g + l);
}

// The index of the lowest set bit of t (t != 0).
inline int LowestBit(unsigned t)
{
    int i = 0;
    for (; (t & 1u) == 0; t >>= 1)
        ++i;
    return i;
}

// One pixel by the plain pixel code.
template <class Form> inline void RedoPixel(unsigned char* d, const unsigned char* s)
{
    using T = typename Form::T;
    constexpr int kE = sizeof(T);
    const int in[3] = {LoadElement<T>(s), LoadElement<T>(s + kE), LoadElement<T>(s + 2 * kE)};
    int out[3];
    RgbToYuv<Form>(in, out);
    for (int c = 0; c < 3; ++c)
        StoreElement(d + c * kE, static_cast<T>(out[c]));
}

// Words: the lines of the source 2 KiB ahead and of the destination 1 KiB
// ahead are asked for early, which keeps more of both in flight than the
// hardware's own prefetching does. (A prefetch never faults, past the end of
// a block included; the address is formed as an integer.)
template <std::uintptr_t Ahead, int Bytes> inline void PrefetchAhead(const unsigned char* p)
{
    for (int at = 0; at < Bytes; at += 64)
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + Ahead + at), _MM_HINT_T0);
}

// Tie bits: with four registers (words), bit 16h + 4g + l stands for lane l
// of half h of register g, pixel 8g + 4h + l of the block; otherwise bit l
// stands for lane l of every register.
template <int Registers> inline unsigned TieBits(const __m256i ties[Registers])
{
    if constexpr (Registers == 4) {
        const __m256i words =
            _mm256_packs_epi16(_mm256_packs_epi32(ties[0], ties[1]), _mm256_packs_epi32(ties[2], ties[3]));
        return static_cast<unsigned>(_mm256_movemask_epi8(words));
    } else {
        __m256i any = ties[0];
        for (int g = 1; g < Registers; ++g)
            any = _mm256_or_si256(any, ties[g]);
        return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(any)));
    }
}

// A block of kRegisters registers in two halves: the front reads it and does
// the first part of the arithmetic, the back finishes and stores it and
// returns its tie bits.
template <class Form, class Lanes> struct BlockStages
{
    static constexpr int kE = sizeof(typename Form::T);
    static constexpr int kRegisters = Lanes::kRegisters;
    using State = typename Lanes::State;

    static void Front(const unsigned char* s, State st[kRegisters])
    {
        const __m256i offset = _mm256_set1_epi16(static_cast<short>(Form::kOffset));
        if constexpr (kE == 2)
            PrefetchAhead<2048, 48 * kRegisters>(s);
        for (int g = 0; g < kRegisters; ++g) {
            __m256i pa, pb;
            LoadPairs<kE, Lanes::kPairA[0], Lanes::kPairA[1], Lanes::kPairB[0], Lanes::kPairB[1]>(s, g, pa, pb);
            Lanes::Front(_mm256_sub_epi16(pa, offset), _mm256_sub_epi16(pb, offset), st[g]);
        }
    }
    static unsigned Back(unsigned char* d, const State st[kRegisters])
    {
        if constexpr (kE == 2)
            PrefetchAhead<1024, 48 * kRegisters>(d);
        __m256i out[kRegisters][3];
        __m256i ties[kRegisters];
        for (int g = 0; g < kRegisters; ++g)
            ties[g] = Lanes::Back(st[g], out[g]);
        if constexpr (kE == 1)
            StoreBytes(d, out);
        else
            for (int g = 0; g < kRegisters; ++g)
                StoreWords(d + 48 * g, out[g]);
        return TieBits<kRegisters>(ties);
    }
};

// Blocks 0..count-1 from s to d, software-pipelined: the front of block
// i + 2 is issued before the back of block i, so that the long chains of two
// blocks overlap instead of waiting on each other. Every block is read
// before any later block is stored, and a block's own reads come before its
// stores, so d may equal s. Tie bits of block i go to ties(i, bits).
template <class Form, class Lanes, class Ties>
inline void PipelinedBlocks(unsigned char* d, const unsigned char* s, std::int64_t count, Ties ties)
{
    using Stages = BlockStages<Form, Lanes>;
    using State = typename Lanes::State;
    constexpr std::int64_t kBytes = 3 * Stages::kE * 8 * Lanes::kRegisters;
    if (count < 2) {
        for (std::int64_t i = 0; i < count; ++i) {
            State st[Lanes::kRegisters];
            Stages::Front(s + kBytes * i, st);
            ties(i, Stages::Back(d + kBytes * i, st));
        }
        return;
    }
    State a[Lanes::kRegisters], b[Lanes::kRegisters];
    Stages::Front(s, a);
    Stages::Front(s + kBytes, b);
    std::int64_t i = 0;
    for (; i + 3 < count; i += 2) {
        ties(i, Stages::Back(d + kBytes * i, a));
        Stages::Front(s + kBytes * (i + 2), a);
        ties(i + 1, Stages::Back(d + kBytes * (i + 1), b));
        Stages::Front(s + kBytes * (i + 3), b);
    }
    if (i + 2 < count) {
        ties(i, Stages::Back(d + kBytes * i, a));
        Stages::Front(s + kBytes * (i + 2), a);
        ties(i + 1, Stages::Back(d + kBytes * (i + 1), b));
        ties(i + 2, Stages::Back(d + kBytes * (i + 2), a));
    } else {
        ties(i, Stages::Back(d + kBytes * i, a));
        ties(i + 1, Stages::Back(d + kBytes * (i + 1), b));
    }
}

// A row of n pixels in blocks of Lanes::kRegisters registers, eight pixels
// each; the last n mod (8 kRegisters) pixels go through the plain code. Pixels with a tie are redone by the plain code
// after a chunk of blocks, so that the block loop itself never branches on
// data (a mispredicted branch there costs more than the work it skips); a
// chunk converted in place keeps a copy of its input for them.
template <class Form, class Lanes> std::int64_t ColorRowAvx2(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    constexpr std::int64_t kE = sizeof(typename Form::T);
    constexpr std::int64_t kBlock = 8 * Lanes::kRegisters;  // pixels, eight a register
    constexpr std::int64_t kBytes = 3 * kE * kBlock;
    constexpr std::int64_t kChunk = 32;  // blocks
    constexpr int kRegisters = Lanes::kRegisters;
    std::int64_t x = 0;
    if constexpr (!Lanes::kTies) {
        const std::int64_t blocks = n / kBlock;
        PipelinedBlocks<Form, Lanes>(d, s, blocks, [](std::int64_t, unsigned) {});
        x = blocks * kBlock;
    } else {
        while (x + kBlock <= n) {
            // (not std::min: its instances are shared with code for other instruction sets)
            const std::int64_t left = (n - x) / kBlock;
            const std::int64_t blocks = left < kChunk ? left : kChunk;
            unsigned char* dc = d + 3 * kE * x;
            const unsigned char* sc = s + 3 * kE * x;
            unsigned char copy[kChunk * kBytes];
            const unsigned char* in = sc;
            if (dc == sc) {
                std::memcpy(copy, sc, static_cast<std::size_t>(kBytes * blocks));
                in = copy;
            }
            unsigned ties[kChunk];
            unsigned any = 0;
            PipelinedBlocks<Form, Lanes>(dc, sc, blocks, [&](std::int64_t b, unsigned bits) {
                ties[b] = bits;
                any |= bits;
            });
            for (std::int64_t b = 0; any != 0 && b < blocks; ++b)
                for (unsigned t = ties[b]; t != 0; t &= t - 1) {
                    const int bit = LowestBit(t);
                    for (int g = 0; g < (kRegisters == 4 ? 1 : kRegisters); ++g) {
                        // Redoing a pixel without a tie gives its bytes again.
                        const int p =
                            kRegisters == 4 ? 8 * (bit >> 2 & 3) + 4 * (bit >> 4) + (bit & 3) : PixelOfLane<kE>(bit, g);
                        RedoPixel<Form>(dc + kBytes * b + 3 * kE * p, in + kBytes * b + 3 * kE * p);
                    }
                }
            x += blocks * kBlock;
        }
    }
    return x;
}

}  // namespace

std::int64_t RgbToYuvBytes(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    return ColorRowAvx2<ByteForm, RgbToYuvByteLanes>(d, s, n);
}
std::int64_t YuvToRgbBytes(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    return ColorRowAvx2<ByteForm, YuvToRgbByteLanes>(d, s, n);
}
std::int64_t RgbToYuvWords(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    return ColorRowAvx2<WordForm, RgbToYuvWordLanes>(d, s, n);
}
std::int64_t YuvToRgbWords(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    return ColorRowAvx2<WordForm, YuvToRgbWordLanes>(d, s, n);
}

}  // namespace avx2
}  // namespace bxpicbuf

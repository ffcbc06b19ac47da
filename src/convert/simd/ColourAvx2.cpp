// The colour-space rows of the AVX2 level, in 32-bit integer lanes, eight
// pixels per register. (Compiled with -mavx2 alone: no fused multiply-add.)
//
// Why integers give the bytes of the double code in PlainRows.h
// ----------------------------------------------------------------
// Each step of the plain code truncates a double expression whose exact
// real value is a fraction X = n / D with an integer n and a small D:
//
//   Y  = trunc(((G*0.587 + R*0.299) + B*0.114) + 0.5)
//        X = (587G + 299R + 114B + 500) / 1000
//   V  = trunc(((R - Y)*0.713 + O) + 0.5)      X = (713(R - Y) + 1000 O + 500) / 1000
//   U  = trunc(((B - Y)*0.564 + O) + 0.5)      X = (564(B - Y) + 1000 O + 500) / 1000
//   R' = trunc(((V - O)*kFromV + Y) + 0.5)     X = (2000(V - O) + 1426 Y + 713) / 1426
//   B' = trunc(((U - O)*kFromU + Y) + 0.5)     X = (500(U - O) + 282 Y + 141) / 282
//   G' = trunc(((Y - B'*0.114) - R'*0.299)*kFromG + 0.5)
//        X = (2000 Y - 228 B' - 598 R' + 587) / 1174
//
// The double constants differ from the exact decimals 0.587 ... and from
// 1000/713, 1000/564, 1000/587 by less than one unit in the last place
// (relative 2^-53, checked for each of the eight). Every operand and every
// partial result has a magnitude below 2^18 (components <= 65535, R' and B'
// within -58098..123634, each sum below 2.0e5), and there are at most six
// roundings plus the constant errors, each at most 2^-53 * 2^18 = 2^-35 in
// absolute terms, scaled by at most 1.8 where a later product multiplies
// them: the double differs from X by less than 16 * 2^-35 < 5e-10.
//
// X is a multiple of 1/D with D <= 1426, so when n is not a multiple of D, X
// lies at least 1/1426 > 7e-4 from every integer, the double lies strictly
// between the same two integers, and truncation gives trunc(n / D) exactly.
// Only when n is a multiple of D (a tie) may the double fall just below or
// above the integer X and truncate either way:
//  - R', B' and G' never tie: their numerators are odd and D is even.
//  - Y, V and U do tie (n mod 1000 == 0). A pixel with a tie in Y, V or U is
//    recomputed by the plain code. A tie of V or U at n <= 0 needs nothing:
//    every value at or below 0 truncates to at most 0 and clamps to 0.
// A negative n with a clamp after it also needs only "at most 0": V, U and
// G' are then 0 whatever the exact quotient. R' and B' are used unclamped
// in G', so their quotients are truncated toward zero exactly.
#if defined(__x86_64__) || defined(_M_X64)

#include "convert/simd/ColourAvx2.h"
#include "convert/simd/Sse41Rows.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace {

// ---- Division by a constant ----
//
// For 0 <= n < 2^28, floor(n / D) = (n * m) >> 39 with m = ceil(2^39 / D):
// writing n = qD + r and e = mD - 2^39 (0 <= e < D), n*m / 2^39 =
// n/D + n*e / (D * 2^39), and n*e < 2^28 * e <= 2^39 keeps the extra term
// below 1/D, so the quotient stays in [q + r/D, q + (r+1)/D) within [q, q+1).
constexpr int kDivShift = 39;
constexpr std::uint64_t kDivLimit = std::uint64_t{1} << 28;

constexpr std::uint64_t Magic(std::uint64_t d) { return ((std::uint64_t{1} << kDivShift) + d - 1) / d; }

constexpr bool MagicIsExact(std::uint64_t d)
{
    const std::uint64_t e = Magic(d) * d - (std::uint64_t{1} << kDivShift);
    return Magic(d) < (std::uint64_t{1} << 31) && kDivLimit * e <= (std::uint64_t{1} << kDivShift);
}

// Unsigned quotients of eight lanes in 0 .. 2^28 - 1.
template <std::uint64_t D>
inline __m256i DivideBy(__m256i n)
{
    static_assert(MagicIsExact(D), "the multiplier must be exact over the whole range");
    const __m256i m = _mm256_set1_epi32(static_cast<int>(Magic(D)));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, m), kDivShift);
    // The odd lanes' quotients land in the high halves of the 64-bit lanes.
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), m), kDivShift - 32);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

inline __m256i Splat(int v) { return _mm256_set1_epi32(v); }
// Two 16-bit factors per 32-bit lane: lo for the low half, hi for the high.
inline __m256i Factors(short lo, short hi) { return _mm256_unpacklo_epi16(_mm256_set1_epi16(lo), _mm256_set1_epi16(hi)); }

// ---- Loading pixels into lanes ----
//
// Each 32-bit lane holds one pixel as a pair of components, one per 16-bit
// half (a byte zero-extended, or a word). Bytes: a block of 16 pixels (48
// bytes) gives two registers; register g holds pixels 4g..4g+3 in its low
// 128 bits and 8+4g..11+4g in its high 128 bits, loaded from 16 bytes at
// 12g and at 24 (g = 0) or 32 (g = 1, so as not to read past the block).
// Words: a block of 8 pixels (48 bytes) gives one register, pixels 0..3 low
// and 4..7 high; each half is put together from 16 bytes at its start
// (pixels 0, 1 of the half) and 16 bytes 8 further on (pixels 2, 3).
using LaneControl = std::array<std::int8_t, 32>;

// lo and hi name the components of the two halves (-1: none, left 0). Lanes
// first..last of each 128-bit half take pixel l from byte start[h] + 3*e*l
// of that half's 16 loaded bytes.
constexpr LaneControl MakeControl(int e, int lo, int hi, int start0, int start1, int first, int last)
{
    LaneControl c{};
    for (int h = 0; h < 2; ++h)
        for (int l = 0; l < 4; ++l)
            for (int q = 0; q < 4; ++q) {
                const int comp = q < 2 ? lo : hi, b = q % 2;
                const bool used = comp >= 0 && b < e && l >= first && l <= last;
                const int at = (h == 0 ? start0 : start1) + 3 * e * l + comp * e + b;
                c[16 * h + 4 * l + q] = static_cast<std::int8_t>(used ? at : -128);
            }
    return c;
}

// The two controls (bytes: one per register; words: one per 16-byte load)
// that form the pair (lo, hi).
struct PairControls
{
    LaneControl c[2];
};

constexpr PairControls MakePair(int e, int lo, int hi)
{
    if (e == 1)
        return {{MakeControl(1, lo, hi, 0, 0, 0, 3), MakeControl(1, lo, hi, 0, 4, 0, 3)}};
    return {{MakeControl(2, lo, hi, 0, 0, 0, 1), MakeControl(2, lo, hi, -8, -8, 2, 3)}};
}

inline __m256i Load2x16(const unsigned char* lo, const unsigned char* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(lo)), Load16(hi), 1);
}

inline __m256i Shuffle(__m256i v, const LaneControl& c)
{
    return _mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.data())));
}

// The raw 16-byte loads of register g of the block at s.
template <int E>
struct BlockLoads
{
    __m256i a, b;
    BlockLoads(const unsigned char* s, int g)
    {
        if constexpr (E == 1) {
            a = Load2x16(s + 12 * g, s + (g == 0 ? 24 : 32));
            b = a;
        } else {
            (void)g;
            a = Load2x16(s, s + 24);
            b = Load2x16(s + 8, s + 32);
        }
    }
    __m256i Pair(const PairControls& k, int g) const
    {
        if constexpr (E == 1)
            return Shuffle(a, k.c[g]);
        else
            return _mm256_or_si256(Shuffle(a, k.c[0]), Shuffle(b, k.c[1]));
    }
};

// Bit i set for pixel i of the block whose lane of register g is set in mask.
template <int E>
inline unsigned PixelBits(__m256i mask, int g)
{
    const unsigned m = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
    if constexpr (E == 1)
        return ((m & 0xFu) << (4 * g)) | ((m >> 4) << (8 + 4 * g));
    else
        return m;
}

// ---- The pixel arithmetic ----
//
// Pairs arrive with the offset O subtracted from both halves (as signed
// 16-bit values; for words that is the top bit flipped), so that
// _mm256_madd_epi16 forms the weighted sums; the offsets are added back in
// the constants.

// (B, G, R) -> (Y, V, U). Input pairs (G, R) and (B, -).
template <class Form>
struct RgbToYuvLanes
{
    static constexpr bool kTies = true;
    static constexpr int kPairA[2] = {1, 2}, kPairB[2] = {0, -1};

    static void Pixels(__m256i gr, __m256i b, __m256i out[3], __m256i& ties)
    {
        constexpr int O = Form::kOffset;
        // 587G + 299R + 114B + 500, in 500 .. 1000 * 65535 + 500.
        const __m256i n = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(gr, Factors(587, 299)),
                                                            _mm256_madd_epi16(b, Factors(114, 0))),
                                           Splat(1000 * O + 500));
        const __m256i y = DivideBy<1000>(n);
        const __m256i yo = _mm256_sub_epi32(y, Splat(O));  // Y - O fits 16 bits
        // (Y - O, R - O) and (B - O, Y - O) for 713(R - Y) and 564(B - Y).
        const __m256i yr = _mm256_blend_epi16(gr, yo, 0x55);
        const __m256i by = _mm256_blend_epi16(b, _mm256_slli_epi32(yo, 16), 0xAA);
        // In -713 * 65535 + 1000 O + 500 .. 713 * 65535 + 1000 O + 500.
        const __m256i nv = _mm256_add_epi32(_mm256_madd_epi16(yr, Factors(-713, 713)), Splat(1000 * O + 500));
        const __m256i nu = _mm256_add_epi32(_mm256_madd_epi16(by, Factors(564, -564)), Splat(1000 * O + 500));
        const __m256i zero = _mm256_setzero_si256();
        // A negative numerator gives 0 (clamped either way), and its
        // remainder against 0 is not 0, so it is no tie.
        const __m256i v = DivideBy<1000>(_mm256_max_epi32(nv, zero));
        const __m256i u = DivideBy<1000>(_mm256_max_epi32(nu, zero));
        const __m256i k1000 = Splat(1000);
        ties = _mm256_or_si256(_mm256_cmpeq_epi32(n, _mm256_mullo_epi32(y, k1000)),
                               _mm256_or_si256(_mm256_cmpeq_epi32(nv, _mm256_mullo_epi32(v, k1000)),
                                               _mm256_cmpeq_epi32(nu, _mm256_mullo_epi32(u, k1000))));
        out[0] = y;
        out[1] = v;
        out[2] = u;
    }
};

// Bounds of the inverse's numerators for words (bytes lie inside them).
constexpr std::int64_t kMinR = 2000LL * -32768 + 713, kMaxR = 2000LL * 32767 + 1426LL * 65535 + 713;
constexpr std::int64_t kMinB = 500LL * -32768 + 141, kMaxB = 500LL * 32767 + 282LL * 65535 + 141;
// Whole multiples of the divisors that lift the numerators to 0 or more.
constexpr std::int64_t kLiftR = 45958, kLiftB = 58099;
static_assert(kMinR + 1426 * kLiftR >= 0 && kMaxR + 1426 * kLiftR < static_cast<std::int64_t>(kDivLimit), "");
static_assert(kMinB + 282 * kLiftB >= 0 && kMaxB + 282 * kLiftB < static_cast<std::int64_t>(kDivLimit), "");
// R' and B' (truncated toward zero) and the numerator of G' with them.
constexpr std::int64_t kLoR = -(-kMinR / 1426), kHiR = kMaxR / 1426, kLoB = -(-kMinB / 282), kHiB = kMaxB / 282;
static_assert(2000LL * 65535 - 228 * kLoB - 598 * kLoR + 587 < static_cast<std::int64_t>(kDivLimit), "");
static_assert(-228 * kHiB - 598 * kHiR + 587 > -(1LL << 31), "");

// n / d truncated toward zero, for a numerator in kMin.. below 2^28 that is
// never a multiple of d: the floor of the lifted numerator, one more when
// n is negative.
template <std::uint64_t D, std::int64_t Lift>
inline __m256i TruncatedQuotient(__m256i n)
{
    const __m256i lifted = _mm256_add_epi32(n, Splat(static_cast<int>(D * Lift)));
    const __m256i floor = _mm256_sub_epi32(DivideBy<D>(lifted), Splat(static_cast<int>(Lift)));
    return _mm256_add_epi32(floor, _mm256_srli_epi32(n, 31));
}

// (Y, V, U) -> (B, G, R). Input pairs (V, Y) and (U, Y).
template <class Form>
struct YuvToRgbLanes
{
    static constexpr bool kTies = false;
    static constexpr int kPairA[2] = {1, 0}, kPairB[2] = {2, 0};

    static void Pixels(__m256i vy, __m256i uy, __m256i out[3], __m256i&)
    {
        constexpr int O = Form::kOffset;
        // 2000(V - O) + 1426Y + 713 and 500(U - O) + 282Y + 141.
        const __m256i nr = _mm256_add_epi32(_mm256_madd_epi16(vy, Factors(2000, 1426)), Splat(1426 * O + 713));
        const __m256i nb = _mm256_add_epi32(_mm256_madd_epi16(uy, Factors(500, 282)), Splat(282 * O + 141));
        const __m256i r = TruncatedQuotient<1426, kLiftR>(nr);
        const __m256i b = TruncatedQuotient<282, kLiftB>(nb);
        // 2000Y - 228B' - 598R' + 587; at or below 0 it gives G = 0.
        const __m256i ng = _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_add_epi32(_mm256_madd_epi16(vy, Factors(0, 2000)), Splat(2000 * O + 587)),
                             _mm256_mullo_epi32(b, Splat(228))),
            _mm256_mullo_epi32(r, Splat(598)));
        out[0] = b;
        out[1] = DivideBy<1174>(_mm256_max_epi32(ng, _mm256_setzero_si256()));
        out[2] = r;
    }
};

// ---- Storing ----
//
// Lanes to components clamped to 0..M by saturation (bytes: int32 -> int16
// -> uint8; words: int32 -> uint16), in pixel order, then interleaved.
// The 64-bit permute puts the two halves of each component side by side.
inline Planes PlanesOfBytes(const __m256i out[2][3])
{
    __m256i p[3];
    for (int c = 0; c < 3; ++c)
        p[c] = _mm256_packs_epi32(out[0][c], out[1][c]);  // pixels 0..7 | 8..15
    const __m256i c01 = _mm256_permute4x64_epi64(_mm256_packus_epi16(p[0], p[1]), 0xD8);
    const __m256i c22 = _mm256_permute4x64_epi64(_mm256_packus_epi16(p[2], p[2]), 0xD8);
    return {{_mm256_castsi256_si128(c01), _mm256_extracti128_si256(c01, 1), _mm256_castsi256_si128(c22)}};
}

inline Planes PlanesOfWords(const __m256i out[3])
{
    const __m256i c01 = _mm256_permute4x64_epi64(_mm256_packus_epi32(out[0], out[1]), 0xD8);
    const __m256i c22 = _mm256_permute4x64_epi64(_mm256_packus_epi32(out[2], out[2]), 0xD8);
    return {{_mm256_castsi256_si128(c01), _mm256_extracti128_si256(c01, 1), _mm256_castsi256_si128(c22)}};
}

// ---- Rows ----

// A row of n pixels in blocks of 48 bytes; the last n mod (16 / E) pixels,
// and the pixels of a block with a tie, go through the plain code. Each
// block is read whole before it is written, so d may equal s.
template <class Form, class Lanes, void (*Plain)(unsigned char*, const unsigned char*, std::int64_t)>
void ColourRowAvx2(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    constexpr int kE = sizeof(typename Form::T);
    constexpr std::int64_t kBlock = 16 / kE;
    constexpr int kRegisters = 2 / kE;
    static constexpr PairControls kA = MakePair(kE, Lanes::kPairA[0], Lanes::kPairA[1]);
    static constexpr PairControls kB = MakePair(kE, Lanes::kPairB[0], Lanes::kPairB[1]);
    const __m256i offset = _mm256_set1_epi16(static_cast<short>(Form::kOffset));
    std::int64_t x = 0;
    for (; x + kBlock <= n; x += kBlock) {
        const unsigned char* sb = s + 3 * kE * x;
        unsigned char* db = d + 3 * kE * x;
        __m256i out[kRegisters][3];
        unsigned ties = 0;
        for (int g = 0; g < kRegisters; ++g) {
            const BlockLoads<kE> loads(sb, g);
            __m256i tie = _mm256_setzero_si256();
            Lanes::Pixels(_mm256_sub_epi16(loads.Pair(kA, g), offset), _mm256_sub_epi16(loads.Pair(kB, g), offset),
                          out[g], tie);
            if constexpr (Lanes::kTies)
                ties |= PixelBits<kE>(tie, g);
        }
        Planes planes;
        if constexpr (kE == 1)
            planes = PlanesOfBytes(out);
        else
            planes = PlanesOfWords(out[0]);
        if (Lanes::kTies && ties != 0) {
            unsigned char saved[48];
            std::memcpy(saved, sb, sizeof saved);
            Join3(db, planes, kE == 1 ? kBytes3 : kWords3);
            for (int i = 0; i < kBlock; ++i)
                if ((ties >> i) & 1u)
                    Plain(db + 3 * kE * i, saved + 3 * kE * i, 1);
        } else {
            Join3(db, planes, kE == 1 ? kBytes3 : kWords3);
        }
    }
    Plain(d + 3 * kE * x, s + 3 * kE * x, n - x);
}

}  // namespace

void RgbToYuvBytesAvx2(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    ColourRowAvx2<ByteForm, RgbToYuvLanes<ByteForm>, RgbToYuvBytesPlain>(d, s, n);
}
void YuvToRgbBytesAvx2(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    ColourRowAvx2<ByteForm, YuvToRgbLanes<ByteForm>, YuvToRgbBytesPlain>(d, s, n);
}
void RgbToYuvWordsAvx2(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    ColourRowAvx2<WordForm, RgbToYuvLanes<WordForm>, RgbToYuvWordsPlain>(d, s, n);
}
void YuvToRgbWordsAvx2(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    ColourRowAvx2<WordForm, YuvToRgbLanes<WordForm>, YuvToRgbWordsPlain>(d, s, n);
}

}  // namespace bxpicbuf

#endif

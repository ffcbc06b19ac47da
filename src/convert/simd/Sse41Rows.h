// Row loops built on SSE4.1 byte shuffles, for the SSE4.1 level: the
// component planes, the grey/colour conversions of bytes and the
// colour-space conversions. Internal linkage: each such file keeps its
// own copy, compiled for its own instruction set.
//
// Three-component rows are taken in blocks of 16 bytes per component (16
// pixels of bytes, 8 of words): three 16-byte loads, split into one vector
// per component by byte shuffles, and joined back the same way.
#ifndef BXPICBUF_CONVERT_SIMD_SSE41ROWS_H
#define BXPICBUF_CONVERT_SIMD_SSE41ROWS_H

#include "convert/PlainRows.h"
#include "convert/simd/Bytes16.h"

#include <smmintrin.h>

#include <cstdint>
#include <type_traits>

namespace bxpicbuf {
namespace {

// Shuffle controls for 48 bytes of three-component pixels with components
// of E bytes. split[c][j] gathers the bytes of component c that lie in the
// j-th 16 bytes; join[j][c] places component c's bytes into the j-th 16
// bytes. A control byte of -128 gives 0.
struct ShuffleControls
{
    std::int8_t split[3][3][16]{};
    std::int8_t join[3][3][16]{};
};

constexpr ShuffleControls MakeShuffleControls(int e)
{
    ShuffleControls s{};
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j)
            for (int q = 0; q < 16; ++q) {
                const int p = (3 * (q / e) + c) * e + q % e;  // byte of component c's q-th byte
                s.split[c][j][q] = static_cast<std::int8_t>(p / 16 == j ? p % 16 : -128);
                const int elem = (16 * j + q) / e;  // the element byte q of block j belongs to
                s.join[j][c][q] = static_cast<std::int8_t>(elem % 3 == c ? (elem / 3) * e + q % e : -128);
            }
    return s;
}

constexpr ShuffleControls kBytes3 = MakeShuffleControls(1);
constexpr ShuffleControls kWords3 = MakeShuffleControls(2);

inline __m128i Control(const std::int8_t (&c)[16]) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)); }


// The three 16-byte blocks at s, split into one vector per component.
struct Planes
{
    __m128i c[3];
};

inline Planes Split3(const unsigned char* s, const ShuffleControls& k)
{
    const __m128i a[3] = {Load16(s), Load16(s + 16), Load16(s + 32)};
    Planes p;
    for (int c = 0; c < 3; ++c)
        p.c[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a[0], Control(k.split[c][0])),
                                           _mm_shuffle_epi8(a[1], Control(k.split[c][1]))),
                              _mm_shuffle_epi8(a[2], Control(k.split[c][2])));
    return p;
}

inline void Join3(unsigned char* d, const Planes& p, const ShuffleControls& k)
{
    for (int j = 0; j < 3; ++j)
        Store16(d + 16 * j, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p.c[0], Control(k.join[j][0])),
                                                      _mm_shuffle_epi8(p.c[1], Control(k.join[j][1]))),
                                         _mm_shuffle_epi8(p.c[2], Control(k.join[j][2]))));
}

// ---- Component planes and grey/colour bytes ----

// Only the shuffles of component k.
inline std::int64_t ExtractRgb8Sse41(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k)
{
    const __m128i c0 = Control(kBytes3.split[k][0]), c1 = Control(kBytes3.split[k][1]);
    const __m128i c2 = Control(kBytes3.split[k][2]);
    std::int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const unsigned char* s = src + 3 * x;
        Store16(dst + x,
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(Load16(s), c0), _mm_shuffle_epi8(Load16(s + 16), c1)),
                             _mm_shuffle_epi8(Load16(s + 32), c2)));
    }
    return x;
}

// The join controls of component k place the 16 new bytes (0 elsewhere); a
// blend keeps the other components' bytes.
inline std::int64_t InsertRgb8Sse41(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k)
{
    __m128i control[3], mask[3];
    for (int j = 0; j < 3; ++j) {
        control[j] = Control(kBytes3.join[j][k]);
        mask[j] = _mm_cmpgt_epi8(control[j], _mm_set1_epi8(-1));  // the bytes of component k
    }
    std::int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        unsigned char* d = dst + 3 * x;
        const __m128i v = Load16(src + x);
        for (int j = 0; j < 3; ++j)
            Store16(d + 16 * j, _mm_blendv_epi8(Load16(d + 16 * j), _mm_shuffle_epi8(v, control[j]), mask[j]));
    }
    return x;
}

// (b + g + r) / 3 in 16-bit lanes: for every sum s <= 765, s / 3 equals
// (s * 43691) >> 17, the high word of the product shifted right by one.
inline __m128i DivideBy3(__m128i s) { return _mm_srli_epi16(_mm_mulhi_epu16(s, _mm_set1_epi16(-21845)), 1); }

inline std::int64_t AverageRgb8Sse41(unsigned char* dst, const unsigned char* src, std::int64_t n)
{
    const __m128i zero = _mm_setzero_si128();
    std::int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const Planes p = Split3(src + 3 * x, kBytes3);
        const __m128i lo =
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(p.c[0], zero), _mm_unpacklo_epi8(p.c[1], zero)),
                          _mm_unpacklo_epi8(p.c[2], zero));
        const __m128i hi =
            _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(p.c[0], zero), _mm_unpackhi_epi8(p.c[1], zero)),
                          _mm_unpackhi_epi8(p.c[2], zero));
        Store16(dst + x, _mm_packus_epi16(DivideBy3(lo), DivideBy3(hi)));
    }
    return x;
}

// The three components' join controls of each block pick disjoint bytes of
// one and the same vector, so their union is one shuffle.
inline std::int64_t RepeatGray8Sse41(unsigned char* dst, const unsigned char* src, std::int64_t n)
{
    __m128i control[3];
    for (int j = 0; j < 3; ++j)
        control[j] = _mm_max_epi8(_mm_max_epi8(Control(kBytes3.join[j][0]), Control(kBytes3.join[j][1])),
                                  Control(kBytes3.join[j][2]));
    std::int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i v = Load16(src + x);
        for (int j = 0; j < 3; ++j)
            Store16(dst + 3 * x + 16 * j, _mm_shuffle_epi8(v, control[j]));
    }
    return x;
}

// ---- Colour space ----
//
// Four pixels at a time in double precision, through a vector type of four
// doubles that the including file supplies as Q (the SSE4.1 level: a pair of
// 128-bit registers; AVX2 has integer rows of its own, ColorAvx2.cpp);
// Q::LoadGroup<E, g> gives the three components of
// group g of a block as doubles. The operations are those of the plain
// pixel code in the same order; integer steps are done on doubles that hold
// integers, where they are exact:
//  - int to double of a component, a difference of two such values, or an
//    offset subtracted from one, is the double of the integer result;
//  - truncating to an integer and converting back equals rounding toward
//    zero in double.
// The clamp of Y changes nothing: with components in 0..M the sum of the
// three products lies in 0..M (the weights add up to 1 within a few ulps),
// so Y + 0.5 lies in [0.5, M + 0.5] and truncates into 0..M.
// The last clamp of each stored value is the saturation of the packing
// instructions (int32 -> int16 -> uint8 for bytes, int32 -> uint16 for
// words), which clamp to 0..M exactly.

template <int E> inline __m128i Narrow(const __m128i g[4])
{
    if constexpr (E == 1)
        return _mm_packus_epi16(_mm_packs_epi32(g[0], g[1]), _mm_packs_epi32(g[2], g[3]));
    else
        return _mm_packus_epi32(g[0], g[1]);
}

template <class Q, class Form> struct RgbToYuvQuad
{
    typename Q::D k587 = Q::Splat(0.587), k299 = Q::Splat(0.299), k114 = Q::Splat(0.114);
    typename Q::D k713 = Q::Splat(0.713), k564 = Q::Splat(0.564);
    typename Q::D offset = Q::Splat(Form::kOffset), half = Q::Splat(0.5);

    using Vector = Q;

    // (B, G, R) -> (Y, V, U) in int32 lanes; V and U are not yet clamped.
    void operator()(const typename Q::D in[3], __m128i out[3]) const
    {
        const typename Q::D b = in[0], g = in[1], r = in[2];
        typename Q::D y = Q::Add(Q::Add(Q::Add(Q::Mul(g, k587), Q::Mul(r, k299)), Q::Mul(b, k114)), half);
        y = Q::Trunc(y);
        const typename Q::D v = Q::Add(Q::Add(Q::Mul(Q::Sub(r, y), k713), offset), half);
        const typename Q::D u = Q::Add(Q::Add(Q::Mul(Q::Sub(b, y), k564), offset), half);
        out[0] = Q::ToInt(y);
        out[1] = Q::ToInt(v);
        out[2] = Q::ToInt(u);
    }
};

template <class Q, class Form> struct YuvToRgbQuad
{
    typename Q::D fromV = Q::Splat(kFromV), fromU = Q::Splat(kFromU), fromG = Q::Splat(kFromG);
    typename Q::D k114 = Q::Splat(0.114), k299 = Q::Splat(0.299);
    typename Q::D offset = Q::Splat(Form::kOffset), half = Q::Splat(0.5);

    using Vector = Q;

    // (Y, V, U) -> (B, G, R) in int32 lanes, not yet clamped.
    void operator()(const typename Q::D in[3], __m128i out[3]) const
    {
        const typename Q::D y = in[0], v = in[1], u = in[2];
        const typename Q::D r = Q::Trunc(Q::Add(Q::Add(Q::Mul(Q::Sub(v, offset), fromV), y), half));
        const typename Q::D b = Q::Trunc(Q::Add(Q::Add(Q::Mul(Q::Sub(u, offset), fromU), y), half));
        const typename Q::D g = Q::Add(Q::Mul(Q::Sub(Q::Sub(y, Q::Mul(b, k114)), Q::Mul(r, k299)), fromG), half);
        out[0] = Q::ToInt(b);
        out[1] = Q::ToInt(g);
        out[2] = Q::ToInt(r);
    }
};

// Components straight into int32 lanes, four pixels (a group) at a time.
// Bytes: the 12 bytes of group g are loaded as the 16 bytes from
// ByteLoadOffset(g), which stay inside the 48-byte block, and control
// [g][c][0] moves component c of each pixel into its own lane. Words: the 24
// bytes of group g are loaded as 16 bytes from 24g (pixels 0 and 1 of the
// group) and 16 from 24g + 8 (pixels 2 and 3), and controls [g][c][0] and
// [g][c][1] fill lanes 0, 1 and lanes 2, 3.
constexpr int ByteLoadOffset(int g) { return g == 3 ? 32 : 12 * g; }

struct GroupControls
{
    std::int8_t c[4][3][2][16]{};
};

constexpr GroupControls MakeGroupControls(int e)
{
    GroupControls k{};
    for (int g = 0; g < 4 / e; ++g)
        for (int c = 0; c < 3; ++c)
            for (int h = 0; h < 2; ++h)
                for (int q = 0; q < 16; ++q) {
                    const int lane = q / 4, b = q % 4;
                    const int pos = (3 * (4 * g + lane) + c) * e + b;  // byte within the block
                    const int base = e == 1 ? ByteLoadOffset(g) : 24 * g + 8 * h;
                    const bool used = b < e && (e == 1 ? h == 0 : (lane < 2) == (h == 0));
                    k.c[g][c][h][q] = static_cast<std::int8_t>(used ? pos - base : -128);
                }
    return k;
}

constexpr GroupControls kByteGroups = MakeGroupControls(1);
constexpr GroupControls kWordGroups = MakeGroupControls(2);

// Four int32 lanes per component of group G of the 48-byte block at s.
template <int E, int G> struct GroupLanes
{
    __m128i c[3];

    explicit GroupLanes(const unsigned char* s)
    {
        if constexpr (E == 1) {
            const __m128i v = Load16(s + ByteLoadOffset(G));
            for (int k = 0; k < 3; ++k)
                c[k] = _mm_shuffle_epi8(v, Control(kByteGroups.c[G][k][0]));
        } else {
            const __m128i v0 = Load16(s + 24 * G), v1 = Load16(s + 24 * G + 8);
            for (int k = 0; k < 3; ++k)
                c[k] = _mm_or_si128(_mm_shuffle_epi8(v0, Control(kWordGroups.c[G][k][0])),
                                    _mm_shuffle_epi8(v1, Control(kWordGroups.c[G][k][1])));
        }
    }
};

// One 48-byte block: four pixels at a time through the quad, then joined.
// Everything is read before anything is written.
template <int E, class Quad>
inline void ColorBlock(unsigned char* d, const unsigned char* s, const Quad& quad, const ShuffleControls& k)
{
    __m128i groups[3][4];
    constexpr int kGroups = 4 / E;
    auto group = [&](auto gTag) {
        constexpr int g = decltype(gTag)::value;
        typename Quad::Vector::D in[3];
        Quad::Vector::template LoadGroup<E, g>(s, in);
        __m128i out[3];
        quad(in, out);
        for (int c = 0; c < 3; ++c)
            groups[c][g] = out[c];
    };
    group(std::integral_constant<int, 0>{});
    group(std::integral_constant<int, 1>{});
    if constexpr (kGroups == 4) {
        group(std::integral_constant<int, 2>{});
        group(std::integral_constant<int, 3>{});
    }
    Planes out;
    for (int c = 0; c < 3; ++c)
        out.c[c] = Narrow<E>(groups[c]);
    Join3(d, out, k);
}

// The whole blocks of a row of n pixels; returns how many pixels they hold.
// Each block is read whole before it is written, so d may equal s.
template <class Form, class Quad> inline std::int64_t ColorRow(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    constexpr int kE = sizeof(typename Form::T);
    constexpr std::int64_t kBlock = 16 / kE;
    const Quad quad{};
    const ShuffleControls& k = kE == 1 ? kBytes3 : kWords3;
    std::int64_t x = 0;
    for (; x + kBlock <= n; x += kBlock)
        ColorBlock<kE>(d + 3 * kE * x, s + 3 * kE * x, quad, k);
    return x;
}

template <class Q> struct ColorRows
{
    static std::int64_t RgbToYuvBytes(unsigned char* d, const unsigned char* s, std::int64_t n)
    {
        return ColorRow<ByteForm, RgbToYuvQuad<Q, ByteForm>>(d, s, n);
    }
    static std::int64_t YuvToRgbBytes(unsigned char* d, const unsigned char* s, std::int64_t n)
    {
        return ColorRow<ByteForm, YuvToRgbQuad<Q, ByteForm>>(d, s, n);
    }
    static std::int64_t RgbToYuvWords(unsigned char* d, const unsigned char* s, std::int64_t n)
    {
        return ColorRow<WordForm, RgbToYuvQuad<Q, WordForm>>(d, s, n);
    }
    static std::int64_t YuvToRgbWords(unsigned char* d, const unsigned char* s, std::int64_t n)
    {
        return ColorRow<WordForm, YuvToRgbQuad<Q, WordForm>>(d, s, n);
    }
};

}  // namespace
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_SSE41ROWS_H

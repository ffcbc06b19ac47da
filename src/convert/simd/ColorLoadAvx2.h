// The colour-space rows of the AVX2 level: lane constants and the
// loading of pixels into 32-bit lanes. Only ColorAvx2.cpp includes this
// (internal linkage, compiled with -mavx2).
#ifndef BXPICBUF_CONVERT_SIMD_COLORLOADAVX2_H
#define BXPICBUF_CONVERT_SIMD_COLORLOADAVX2_H

#include "convert/PlainRows.h"
#include "convert/simd/Bytes16.h"

#include <immintrin.h>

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
// Its 32 control bytes are a plain array in a struct, which constexpr
// functions can return: vector code instantiates no standard template.
struct LaneControl
{
    std::int8_t b[32];
    constexpr std::int8_t& operator[](int i) { return b[i]; }
};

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
    return _mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.b)));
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

}  // namespace
}  // namespace avx2
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_COLORLOADAVX2_H

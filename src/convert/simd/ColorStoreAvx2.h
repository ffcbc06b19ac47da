// The colour-space rows of the AVX2 level: lanes back to stored
// components. Only ColorAvx2.cpp includes this.
#ifndef BXPICBUF_CONVERT_SIMD_COLORSTOREAVX2_H
#define BXPICBUF_CONVERT_SIMD_COLORSTOREAVX2_H

#include "convert/simd/ColorLoadAvx2.h"

namespace bxpicbuf {
namespace avx2 {
namespace {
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
// slot2: 0 when the components are packed in their own order, otherwise
// that of the second and third component swapped (words only).
constexpr int PackedByte(int e, int j, bool swap12 = false)
{
    const int elem = j / e, pixel = elem / 3, comp = elem % 3;
    const int slot = swap12 && comp > 0 ? 3 - comp : comp;
    return (4 * slot + pixel) * e + j % e;
}

// Control that moves pixel-ordered bytes first..first+count-1 of the packed
// four pixels (taken from the register holding component `which`: words 0 =
// the Y/V register, 1 = the U register) to bytes to..to+count-1 of the half.
// Bytes not moved become 0.
struct HalfMove
{
    int first, count, to;
};

constexpr LaneControl MakeStoreControl(int e, int which, HalfMove lo, HalfMove hi, bool swap12 = false)
{
    LaneControl c{};
    for (int h = 0; h < 2; ++h) {
        const HalfMove m = h == 0 ? lo : hi;
        for (int q = 0; q < 16; ++q) {
            std::int8_t v = -128;
            const int j = m.first + q - m.to;
            if (q >= m.to && q < m.to + m.count) {
                const int at = PackedByte(e, j, swap12);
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

// Words: eight pixels, 48 bytes, 24 per half, from the packed components:
// yv holds components 0 and 1 (swap12: 0 and 2) as words at bytes 0..7 and
// 8..15 of each half, uu the remaining one at bytes 0..7.
template <bool kSwap12> inline void StorePackedWords(unsigned char* d, __m256i yv, __m256i uu)
{
    static constexpr LaneControl kFirst[2] = {MakeStoreControl(2, 0, {0, 16, 0}, {0, 16, 0}, kSwap12),
                                              MakeStoreControl(2, 1, {0, 16, 0}, {0, 16, 0}, kSwap12)};
    static constexpr LaneControl kRest[2] = {MakeStoreControl(2, 0, {16, 8, 0}, {16, 8, 0}, kSwap12),
                                             MakeStoreControl(2, 1, {16, 8, 0}, {16, 8, 0}, kSwap12)};
    const __m256i first = _mm256_or_si256(Shuffle(yv, kFirst[0]), Shuffle(uu, kFirst[1]));
    const __m256i rest = _mm256_or_si256(Shuffle(yv, kRest[0]), Shuffle(uu, kRest[1]));
    Store16(d, _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(rest));
    Store16(d + 24, _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(rest, 1));
}

// The words of Y/V: packed Y at bytes 0..7, V at 8..15; of U: U at 0..7.
inline void StoreWords(unsigned char* d, const __m256i out[3])
{
    StorePackedWords<false>(d, _mm256_packus_epi32(out[0], out[1]), _mm256_packus_epi32(out[2], out[2]));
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

}  // namespace
}  // namespace avx2
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_SIMD_COLORSTOREAVX2_H

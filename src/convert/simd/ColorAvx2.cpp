// The colour-space rows of the AVX2 level, in 32-bit lanes, eight pixels per
// register: blocks pipelined through the lane stages, pixels on ties redone by
// the plain code. (Compiled with -mavx2 alone: no fused multiply-add.)
//
// Why these integer and float forms give the bytes of the double code in
// PlainRows.h is shown in docs/exactness.md ("Colour space in integer lanes");
// the static_asserts in ColorArithmeticAvx2.h check the cases that the
// argument leaves to computation.

#include "convert/simd/ColorAvx2.h"
#include "convert/simd/ColorArithmeticAvx2.h"
#include "convert/simd/ColorLoadAvx2.h"
#include "convert/simd/ColorStoreAvx2.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace bxpicbuf {
namespace avx2 {
namespace {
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

// A block of kRegisters registers in two halves: the front reads it and does
// the first part of the arithmetic, the back finishes and stores it and
// returns its tie bits, bit 8g + l for lane l of register g (pixel
// PixelOfLane(l, g) of the block).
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
            if constexpr (Lanes::kOffsetInputs)
                Lanes::Front(_mm256_sub_epi16(pa, offset), _mm256_sub_epi16(pb, offset), st[g]);
            else
                Lanes::Front(pa, pb, st[g]);
        }
    }
    static unsigned Back(unsigned char* d, const State st[kRegisters])
    {
        if constexpr (kE == 2)
            PrefetchAhead<1024, 48 * kRegisters>(d);
        __m256i out[kRegisters][3];
        unsigned ties = 0;
        for (int g = 0; g < kRegisters; ++g)
            ties |= Lanes::Back(st[g], out[g]) << (8 * g);
        if constexpr (kE == 1)
            StoreBytes(d, out);
        else
            for (int g = 0; g < kRegisters; ++g) {
                if constexpr (Lanes::kPackedWords)
                    StorePackedWords<true>(d + 48 * g, out[g][0], out[g][1]);
                else
                    StoreWords(d + 48 * g, out[g]);
            }
        return ties;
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
                    const int p = PixelOfLane<kE>(bit & 7, bit >> 3);
                    RedoPixel<Form>(dc + kBytes * b + 3 * kE * p, in + kBytes * b + 3 * kE * p);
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

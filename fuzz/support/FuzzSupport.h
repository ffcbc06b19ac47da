// Shared pieces of the fuzz targets: reading values from the fuzzer's bytes,
// pictures allocated to their exact size, and expected-picture checks.
#ifndef BXPICBUF_FUZZSUPPORT_H
#define BXPICBUF_FUZZSUPPORT_H

#include "BxPicBufAPI.h"
#include "FuzzHeap.h"
#include "buffer/ProcessHeap.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzzsupport {

[[noreturn]] inline void Fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define FUZZ_CHECK(c)                                   \
    do {                                                \
        if (!(c))                                       \
            ::fuzzsupport::Fail(#c, __FILE__, __LINE__); \
    } while (0)

// True when the environment variable BXPICBUF_FUZZ_SKIP_KNOWN names this
// finding (a comma-separated list): a run can then go past a fault that is
// already reported, until it is fixed. CI sets nothing and sees every fault.
inline bool SkipKnown(const char* id)
{
    const char* list = std::getenv("BXPICBUF_FUZZ_SKIP_KNOWN");
    return list != nullptr && std::strstr(list, id) != nullptr;
}

// Truncation toward zero as the library defines it for every double: NaN
// gives 0 and values beyond the int range saturate.
inline int SaturatedTrunc(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0)
        return INT_MAX;
    if (v <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(v);
}

// Values taken from the front of the input; an exhausted input reads zeros.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}

    std::size_t Remaining() const { return n_; }
    std::uint8_t U8()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    std::uint16_t U16()
    {
        const unsigned lo = U8();
        const unsigned hi = U8();
        return static_cast<std::uint16_t>(lo | hi << 8);
    }
    std::uint32_t U32()
    {
        const std::uint32_t lo = U16();
        const std::uint32_t hi = U16();
        return lo | hi << 16;
    }
    std::uint64_t U64()
    {
        const std::uint64_t lo = U32();
        const std::uint64_t hi = U32();
        return lo | hi << 32;
    }
    bool Bool() { return (U8() & 1) != 0; }

    // An integer in [lo, hi].
    long long Range(long long lo, long long hi)
    {
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
        const std::uint64_t raw = span <= 0x10000 ? U16() : U32();
        return lo + static_cast<long long>(raw % span);
    }

    // Mostly in [lo, hi]; sometimes an extreme of the 32-bit range or any value at all.
    int AnyInt(int lo, int hi)
    {
        static constexpr int kExtremes[] = {INT_MIN,     INT_MIN + 1, INT_MAX,  INT_MAX - 1, INT_MIN / 2,
                                            INT_MAX / 2, -65536,      65536,    -32769,      32768,
                                            46341,       -46341,      1 << 30,  -(1 << 30),  -1};
        switch (U8() % 8) {
        case 0:
            return kExtremes[U8() % (sizeof kExtremes / sizeof kExtremes[0])];
        case 1:
            return static_cast<int>(U32());
        default:
            return static_cast<int>(Range(lo, hi));
        }
    }

    // Mostly in [lo, hi]; sometimes a special value (NaN, infinities, huge,
    // tiny, signed zeros) or any 64-bit pattern at all.
    double AnyDouble(double lo, double hi)
    {
        static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                          -std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          1e300, -1e300, 1e-300, -1e-300, 0.0, -0.0,
                                          std::numeric_limits<double>::denorm_min(),
                                          std::numeric_limits<double>::max(),
                                          -std::numeric_limits<double>::max(),
                                          0.5, 1.0, -1.0, 2.0, 0.01, 0.51, 1.51,
                                          2147483648.0, -2147483648.0, 2147483647.5, 4294967296.0,
                                          32768.0, 65536.0, 1.0 / 65536, 0.7 / 65536, -0.7 / 65536,
                                          -1.7 / 65536, 6.123233995736766e-17, 1e10, -1e10};
        switch (U8() % 8) {
        case 0:
            return kSpecial[U8() % (sizeof kSpecial / sizeof kSpecial[0])];
        case 1: {
            const std::uint64_t bits = U64();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 2:
            return static_cast<double>(Range(static_cast<long long>(lo), static_cast<long long>(hi))) + 0.5;
        case 3:
            return static_cast<double>(static_cast<std::int16_t>(U16())) / 256.0;
        default:
            return lo + (hi - lo) * (U16() / 65535.0);
        }
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

// A small deterministic generator for pixel contents.
class Rng
{
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void Fill(unsigned char* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t v = Next();
            std::memcpy(p + i, &v, n - i < 8 ? n - i : 8);
        }
    }

private:
    std::uint64_t s_;
};

struct Format
{
    int nComp;
    unsigned nBpc;
};

// Every format of the record, plus combinations that are no format.
inline constexpr Format kFormats[] = {{1, 8},  {3, 8},  {1, 16}, {1, 12}, {3, 16}, {3, 10}, {1, 32},
                                      {3, 32}, {1, 64}, {3, 64}, {2, 8},  {4, 8},  {1, 24}, {1, 0},
                                      {3, 1},  {1, 9},  {2, 16}, {1, 65}};
inline constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

// Which of the seven layouts a format has (9 to 16 bits are one), or -1 for
// none. A call that reads a second picture of another layout than the
// written one's changes nothing.
inline int LayoutOf(int nComp, unsigned nBpc)
{
    const int depth = nBpc == 8 ? 0 : nBpc >= 9 && nBpc <= 16 ? 1 : nBpc == 32 ? 2 : nBpc == 64 ? 3 : -1;
    if (depth < 0 || (nComp != 1 && nComp != 3) || (depth == 3 && nComp != 1))
        return -1;
    return 2 * depth + (nComp == 3 ? 1 : 0);
}
inline int LayoutOf(const Format& f) { return LayoutOf(f.nComp, f.nBpc); }
inline bool SameLayout(const SBxPicBuf& a, const SBxPicBuf& b)
{
    const int la = LayoutOf(a.nComp, a.nBpc);
    return la >= 0 && la == LayoutOf(b.nComp, b.nBpc);
}

inline int BytesPerComp(unsigned nBpc) { return static_cast<int>((static_cast<long long>(nBpc) + 7) / 8); }

// A picture under test and the whole block that holds it. A window has rows
// wider than the picture (bytes before its first column and after its last)
// and a block that ends exactly where its last row ends.
struct TestPic
{
    SBxPicBuf rec{};
    unsigned char* block = nullptr;
    std::size_t blockSize = 0;
    bool owned = false;  // rec owns its block as ReinitHeap makes it

    int Bpp() const { return BytesPerComp(rec.nBpc) * rec.nComp; }
    std::size_t Offset(long long x, long long y) const
    {
        return static_cast<std::size_t>((rec.pData - block) + y * rec.nStride + x * Bpp());
    }
    std::vector<unsigned char> Snap() const { return std::vector<unsigned char>(block, block + blockSize); }
    bool Same(const std::vector<unsigned char>& img) const
    {
        return img.size() == blockSize && (blockSize == 0 || std::memcmp(block, img.data(), blockSize) == 0);
    }
};

// A picture as ReinitHeap makes it; false when the heap refused the block.
inline bool MakeOwned(TestPic& p, int w, int h, Format f)
{
    CBxPicBufAPI::Init(p.rec);
    CBxPicBufAPI::ReinitHeap(p.rec, w, h, f.nComp, static_cast<int>(f.nBpc));
    if (p.rec.pData == nullptr)
        return false;
    p.block = p.rec.pData;
    p.blockSize = static_cast<std::size_t>(p.rec.nSize);
    p.owned = true;
    return true;
}

// A window: `lead` pixels before each row and `trail` after it.
inline bool MakeWindow(TestPic& p, int w, int h, Format f, int lead, int trail)
{
    const long long bpp = static_cast<long long>(BytesPerComp(f.nBpc)) * f.nComp;
    const long long stride = (static_cast<long long>(lead) + w + trail) * bpp;
    const long long size = h > 0 && w > 0 ? lead * bpp + (h - 1) * stride + w * bpp : lead * bpp;
    if (stride > INT_MAX || size > static_cast<long long>(bxpicbuf::fuzzheap::kCapBytes))
        return false;
    p.block = static_cast<unsigned char*>(bxpicbuf::HeapAllocBlock(static_cast<std::size_t>(size)));
    if (p.block == nullptr)
        return false;
    p.blockSize = static_cast<std::size_t>(size);
    p.rec.pData = p.block + lead * bpp;
    p.rec.nSize = static_cast<int>(size);
    p.rec.nStride = static_cast<int>(stride);
    p.rec.nWidth = w;
    p.rec.nHeight = h;
    p.rec.nComp = f.nComp;
    p.rec.nBpc = f.nBpc;
    p.owned = false;
    return true;
}

// The resampling entry points by method (nearest, bilinear, bicubic) and speed.
using ResampleEntry = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);
inline constexpr ResampleEntry kResampleEntries[3][2] = {
    {CBxPicBufAPI::TransformConstant, CBxPicBufAPI::TransformConstantFast},
    {CBxPicBufAPI::TransformBilinear, CBxPicBufAPI::TransformBilinearFast},
    {CBxPicBufAPI::TransformBicubic, CBxPicBufAPI::TransformBicubicFast}};

inline void Release(TestPic& p)
{
    if (p.owned)
        CBxPicBufAPI::DoneHeap(p.rec);
    else
        bxpicbuf::HeapFreeBlock(p.block);
    p = TestPic{};
}

// Releases the pictures at the end of one input and checks that the library
// kept no block of its own.
class HeapScope
{
public:
    HeapScope() : live_(bxpicbuf::fuzzheap::LiveBlocks()) { bxpicbuf::fuzzheap::Reset(); }
    ~HeapScope() { bxpicbuf::fuzzheap::Reset(); }
    long Leaked() const { return bxpicbuf::fuzzheap::LiveBlocks() - live_; }

private:
    long live_;
};

}  // namespace fuzzsupport

#endif

// Pictures for the resampling tests: each lives on a block of exactly its
// size from the test heap, so that AddressSanitizer reports any read or write
// beyond it (and the guard-page runs fault on it), and rows may carry pad
// bytes after their pixels that must stay untouched.
#ifndef BXPICBUF_RESAMPLETESTPICTURES_H
#define BXPICBUF_RESAMPLETESTPICTURES_H

#include "BxPicBufAPI.h"
#include "buffer/ProcessHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace bxpicbuf::resampletest {

enum class Format
{
    kGray8,
    kRgb8,
    kGray64
};

inline int CompOf(Format f) { return f == Format::kRgb8 ? 3 : 1; }
inline int BpcOf(Format f) { return f == Format::kGray64 ? 64 : 8; }
inline int BytesPerPixel(Format f) { return f == Format::kRgb8 ? 3 : (f == Format::kGray64 ? 8 : 1); }
inline const char* NameOf(Format f)
{
    return f == Format::kRgb8 ? "Rgb8" : (f == Format::kGray64 ? "Gray64" : "Gray8");
}

class TestPicture
{
public:
    // padBytes after each row; for Gray64 a multiple of 8.
    TestPicture(int width, int height, int comp, int bpc, int padBytes = 0)
    {
        const int bpp = ((bpc + 7) / 8) * comp;
        const std::size_t stride = static_cast<std::size_t>(width > 0 ? width : 0) * bpp + padBytes;
        size_ = stride * static_cast<std::size_t>(height > 0 ? height : 0);
        block_.reset(static_cast<unsigned char*>(HeapAllocBlock(size_)));
        if (!block_)
            throw std::bad_alloc();
        std::memset(block_.get(), 0xA5, size_);
        pic.pData = block_.get();
        pic.nSize = static_cast<int>(size_);
        pic.nStride = static_cast<int>(stride);
        pic.nWidth = width;
        pic.nHeight = height;
        pic.nComp = comp;
        pic.nBpc = static_cast<unsigned int>(bpc);
        bpp_ = bpp;
    }
    TestPicture(int width, int height, Format f, int padBytes = 0)
        : TestPicture(width, height, CompOf(f), BpcOf(f), padBytes)
    {}

    SBxPicBuf pic;

    std::vector<unsigned char> Bytes() const { return {block_.get(), block_.get() + size_}; }
    unsigned char* At(int x, int y) { return block_.get() + static_cast<std::size_t>(y) * pic.nStride + x * bpp_; }
    unsigned char Gray(int x, int y) { return *At(x, y); }
    double Double(int x, int y)
    {
        double v;
        std::memcpy(&v, At(x, y), sizeof v);
        return v;
    }
    void SetDouble(int x, int y, double v) { std::memcpy(At(x, y), &v, sizeof v); }

    // Every pixel byte random; Gray64 pixels random doubles in [-1000, 1000).
    void FillRandom(std::mt19937& rng)
    {
        if (pic.nBpc == 64) {
            std::uniform_real_distribution<double> d(-1000.0, 1000.0);
            for (int y = 0; y < pic.nHeight; ++y)
                for (int x = 0; x < pic.nWidth; ++x)
                    SetDouble(x, y, d(rng));
        } else {
            for (int y = 0; y < pic.nHeight; ++y)
                for (int x = 0; x < pic.nWidth * bpp_; ++x)
                    *(At(0, y) + x) = static_cast<unsigned char>(rng());
        }
    }
    void FillByte(unsigned char v) { std::memset(block_.get(), v, size_); }

private:
    struct Release
    {
        void operator()(unsigned char* p) const { HeapFreeBlock(p); }
    };
    std::unique_ptr<unsigned char, Release> block_;
    std::size_t size_ = 0;
    int bpp_ = 1;
};

inline CBxPicMap MakeMap(double x0, double y0, double c, double s)
{
    CBxPicMap m;
    m.dX0 = x0;
    m.dY0 = y0;
    m.dCos = c;
    m.dSin = s;
    return m;
}

inline std::uint64_t Bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

using ResampleEntry = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);

// With the identity map and pictures of equal size, entry must copy every
// pixel at least border pixels from the edge exactly (Gray64 bit for bit) and
// leave the band of border pixels on every side, and the row padding, as
// they were.
inline void ExpectIdentityCopiesAllButBorder(ResampleEntry entry, int border)
{
    const int w = 8, h = 7;
    for (Format f : {Format::kGray8, Format::kRgb8, Format::kGray64}) {
        std::mt19937 rng(5);
        TestPicture src(w, h, f), dst(w, h, f, 8), before(w, h, f, 8);
        src.FillRandom(rng);
        dst.FillRandom(rng);
        std::memcpy(before.pic.pData, dst.pic.pData, static_cast<std::size_t>(dst.pic.nSize));
        entry(dst.pic, src.pic, CBxPicMap());
        const std::size_t bpp = static_cast<std::size_t>(BytesPerPixel(f));
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const bool inner = i >= border && i < w - border && j >= border && j < h - border;
                TestPicture& want = inner ? src : before;
                EXPECT_EQ(std::memcmp(dst.At(i, j), want.At(i, j), bpp), 0) << NameOf(f) << " " << i << "," << j;
            }
            EXPECT_EQ(std::memcmp(dst.At(w, j), before.At(w, j), 8), 0) << "padding of row " << j;
        }
    }
}

// Runs a and b on equal copies of a random destination from the same random
// source and expects the same bytes; the result is whether b wrote anything.
inline bool ExpectSameResult(ResampleEntry a, ResampleEntry b, Format f, int w, int h, int wd, int hd,
                             const CBxPicMap& map)
{
    std::mt19937 rng(static_cast<unsigned>(w * 1000 + h));
    TestPicture src(w, h, f), got(wd, hd, f), want(wd, hd, f);
    src.FillRandom(rng);
    got.FillRandom(rng);
    std::memcpy(want.pic.pData, got.pic.pData, static_cast<std::size_t>(got.pic.nSize));
    const auto before = want.Bytes();
    a(got.pic, src.pic, map);
    b(want.pic, src.pic, map);
    EXPECT_EQ(got.Bytes(), want.Bytes()) << NameOf(f) << " source " << w << "x" << h;
    return want.Bytes() != before;
}

}  // namespace bxpicbuf::resampletest

#endif

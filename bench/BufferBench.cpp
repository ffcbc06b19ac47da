// Fills, copies and the transparent copy. Fills and copies are held against
// memset / memcpy / memmove of the same number of bytes in the same blocks;
// the transparent copy against cv::addWeighted on the same pictures, in place.
// The Gray64 rows are bound by memory: the transparent copy and Plus are also
// held against the limit of their traffic, a read-read-write pass over the
// same bytes, and the transparent copy against Plus on the same pictures.
#include "BenchSupport.h"

#include <cstring>

#ifdef BXBENCH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace bxbench {

namespace {

constexpr int kSide = 4096;
const char* const kFamily = "buffer";

// memset / memcpy / memmove of n bytes within the blocks of the pictures that
// our side works on (RandomPic hands both sides the same ones): whole 4096 x
// 4096 Rgb8 pictures, or the 2048 x 2048 Gray64 picture of the move.
Reference MemsetOf(std::size_t n)
{
    return {"memset", [n] {
                auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
                return Job{nullptr, [p, n] { std::memset(p->pic.pData, 0x5A, n); }};
            }};
}

Reference MemcpyOf(std::size_t n)
{
    return {"memcpy", [n] {
                auto s = RandomPic(kSide, kSide, 3, 8, kSeed);
                auto d = RandomPic(kSide, kSide, 3, 8, kSeed + 1);
                return Job{nullptr, [s, d, n] { std::memcpy(d->pic.pData, s->pic.pData, n); }};
            }};
}

// An overlapping move of n bytes by `shift` bytes towards the end of the block.
Reference MemmoveOf(std::size_t n, std::size_t shift)
{
    return {"memmove", [n, shift] {
                auto p = RandomPic(kSide / 2, kSide / 2, 1, 64, kSeed);
                return Job{nullptr, [p, n, shift] { std::memmove(p->pic.pData + shift, p->pic.pData, n); }};
            }};
}

std::size_t Bytes(const CBxRect<int>& r, int bytesPerPixel)
{
    return static_cast<std::size_t>(r.Width()) * static_cast<std::size_t>(r.Height()) * bytesPerPixel;
}

void AddFillsAndCopies()
{
    const std::size_t whole = static_cast<std::size_t>(kSide) * kSide * 3;
    const CBxRect<int> full(0, 0, kSide, kSide);
    const CBxRect<int> inner(48, 48, kSide - 48, kSide - 48);

    AddWorkload(kFamily, "SetConst whole, Rgb8", 1.10, [] {
        auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
        return Job{nullptr, [p] { CBxPicBufAPI::SetConst(p->pic, 0x5A); }};
    }, MemsetOf(whole));

    AddWorkload(kFamily, "SetConst rect 4000x4000, Rgb8", 1.10, [inner] {
        auto p = RandomPic(kSide, kSide, 3, 8, kSeed);
        return Job{nullptr, [p, inner] { CBxPicBufAPI::SetConst(p->pic, inner, 0x5A); }};
    }, MemsetOf(Bytes(inner, 3)));

    AddWorkload(kFamily, "Copy whole, Rgb8", 1.10, [] {
        auto s = RandomPic(kSide, kSide, 3, 8, kSeed);
        auto d = RandomPic(kSide, kSide, 3, 8, kSeed + 1);
        return Job{nullptr, [s, d] { CBxPicBufAPI::Copy(d->pic, s->pic); }};
    }, MemcpyOf(whole));

    AddWorkload(kFamily, "Copy rect 4000x4000, Rgb8", 1.10, [inner] {
        auto s = RandomPic(kSide, kSide, 3, 8, kSeed);
        auto d = RandomPic(kSide, kSide, 3, 8, kSeed + 1);
        return Job{nullptr, [s, d, inner] { CBxPicBufAPI::Copy(d->pic, s->pic, inner); }};
    }, MemcpyOf(Bytes(inner, 3)));

    AddWorkload(kFamily, "CopyRect 4000x4000, Rgb8", 1.10, [inner] {
        auto s = RandomPic(kSide, kSide, 3, 8, kSeed);
        auto d = RandomPic(kSide, kSide, 3, 8, kSeed + 1);
        return Job{nullptr, [s, d, inner] {
                       CBxPicBufAPI::CopyRect(d->pic, s->pic, CBxPoint<int>(0, 96), CBxPoint<int>(96, 0),
                                              CBxSize<int>(inner.Width(), inner.Height()));
                   }};
    }, MemcpyOf(Bytes(inner, 3)));

    // The frame between the whole picture and its centre half.
    const CBxRect<int> centre(kSide / 4, kSide / 4, kSide * 3 / 4, kSide * 3 / 4);
    AddWorkload(kFamily, "Copy frame (outer minus centre), Rgb8", 1.10, [full, centre] {
        auto s = RandomPic(kSide, kSide, 3, 8, kSeed);
        auto d = RandomPic(kSide, kSide, 3, 8, kSeed + 1);
        return Job{nullptr, [s, d, full, centre] { CBxPicBufAPI::Copy(d->pic, s->pic, full, centre); }};
    }, MemcpyOf(Bytes(full, 3) - Bytes(centre, 3)));

    // A block moved one row down and one pixel right within the picture.
    AddWorkload(kFamily, "Move within picture by (1, 1), Gray64", 1.10, [] {
        auto p = RandomPic(kSide / 2, kSide / 2, 1, 64, kSeed);
        return Job{nullptr, [p] {
                       CBxPicBufAPI::Copy(p->pic, CBxPoint<int>(1, 1), CBxPoint<int>(0, 0),
                                          CBxSize<int>(kSide / 2 - 1, kSide / 2 - 1));
                   }};
    }, MemmoveOf(static_cast<std::size_t>(kSide / 2 - 1) * (kSide / 2 - 1) * 8, (kSide / 2 + 1) * 8));
}

Reference AddWeighted(int bpc, double alpha)
{
#ifdef BXBENCH_OPENCV
    return {"cv::addWeighted", [bpc, alpha] {
                auto s = RandomPic(kSide, kSide, 1, bpc, kSeed);
                auto d = RandomPic(kSide, kSide, 1, bpc, kSeed + 1);
                return Job{nullptr, [s, d, alpha] {
                               cv::Mat dm = AsMat(d->pic);
                               cv::addWeighted(dm, alpha, AsMat(s->pic), 1.0 - alpha, 0.0, dm);
                           }};
            }};
#else
    (void)bpc;
    (void)alpha;
    return {"cv::addWeighted", nullptr};
#endif
}

MakeJob OursTransparentCopy(int bpc, double alpha)
{
    return [bpc, alpha] {
        auto s = RandomPic(kSide, kSide, 1, bpc, kSeed);
        auto d = RandomPic(kSide, kSide, 1, bpc, kSeed + 1);
        return Job{nullptr, [s, d, alpha] {
                       CBxPicBufAPI::TransparentCopy(d->pic, s->pic, CBxRect<int>(0, 0, kSide, kSide), alpha);
                   }};
    };
}

void AddTransparentCopy(const char* name, int bpc, double alpha)
{
    AddWorkload(kFamily, name, 1.0, OursTransparentCopy(bpc, alpha), AddWeighted(bpc, alpha));
}

// The least traffic of a Gray64 pass that reads two pictures and writes the
// first: d[i] = d[i] + s[i] over the whole block, on the pictures of the
// transparent copy (source first, destination second). The loop is left to
// the compiler.
Reference ReadReadWrite()
{
    return {"read-read-write loop", [] {
                auto s = RandomPic(kSide, kSide, 1, 64, kSeed);
                auto d = RandomPic(kSide, kSide, 1, 64, kSeed + 1);
                return Job{nullptr, [s, d] {
                               double* pd = reinterpret_cast<double*>(d->pic.pData);
                               const double* ps = reinterpret_cast<const double*>(s->pic.pData);
                               const std::size_t n = static_cast<std::size_t>(kSide) * kSide;
                               for (std::size_t i = 0; i < n; ++i)
                                   pd[i] = pd[i] + ps[i];
                           }};
            }};
}

// Plus on the pictures of the transparent copy, destination += source.
MakeJob OursPlusGray64()
{
    return [] {
        auto s = RandomPic(kSide, kSide, 1, 64, kSeed);
        auto d = RandomPic(kSide, kSide, 1, 64, kSeed + 1);
        return Job{nullptr, [s, d] { CBxPicBufAPI::Plus(d->pic, s->pic); }};
    };
}

void AddMemoryBoundGray64()
{
    AddWorkload(kFamily, "TransparentCopy 0.3, Gray64", 1.05, OursTransparentCopy(64, 0.3), ReadReadWrite());
    AddWorkload(kFamily, "TransparentCopy 0.3, Gray64", 1.05, OursTransparentCopy(64, 0.3),
                Reference{"Plus, Gray64", OursPlusGray64()});
    AddWorkload(kFamily, "Plus, Gray64", 1.0, OursPlusGray64(), ReadReadWrite());
}

}  // namespace

void RegisterBufferWorkloads()
{
    AddFillsAndCopies();
    AddTransparentCopy("TransparentCopy 0.3, Gray8", 8, 0.3);
    AddTransparentCopy("TransparentCopy 0.5, Gray8", 8, 0.5);
    AddTransparentCopy("TransparentCopy 0.3, Gray64", 64, 0.3);
    AddMemoryBoundGray64();
}

}  // namespace bxbench

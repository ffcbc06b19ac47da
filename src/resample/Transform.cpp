// The general resampling entry points: one rectangle of the destination, or
// the frame between two rectangles, by interpolation kind and speed.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/ExactSteps.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "resample/ResampleCommon.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

using namespace bxpicbuf;

namespace {

constexpr int kMethods = 3;

// Kernel by method, speed (0 double, 1 fixed point) and destination format.
const ResampleKernel kKernels[kMethods][2][kPixelFormatCount] = {
    {{NearestGray8, NearestRgb8, nullptr, nullptr, nullptr, nullptr, NearestGray64},
     {NearestFastGray8, NearestFastRgb8, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {{BilinearGray8, BilinearRgb8, nullptr, nullptr, nullptr, nullptr, BilinearGray64},
     {BilinearFastGray8, BilinearFastRgb8, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {{BicubicGray8, BicubicRgb8, nullptr, nullptr, nullptr, nullptr, BicubicGray64},
     {BicubicFastGray8, BicubicFastRgb8, nullptr, nullptr, nullptr, nullptr, nullptr}},
};

}  // namespace

namespace bxpicbuf {

ResampleKernel ResampleKernelFor(EBxInterpolation method, bool fast, PixelFormat format)
{
    if (method < eBxConstant || method > eBxBicubic || format == kNoFormat)
        return nullptr;
    return kKernels[method][fast ? 1 : 0][format];
}

void RunResampleKernel(EBxInterpolation method, bool fast, SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    if (!SameFormat(dst, src))
        return;
    if (const ResampleKernel kernel = ResampleKernelFor(method, fast, FormatOf(dst)))
        kernel(dst, WholeTarget(dst), WholeSource(src), map, DefaultKernelOptions());
}

}  // namespace bxpicbuf

namespace {

const MethodTerms& TermsOf(EBxInterpolation method)
{
    return method == eBxBicubic ? kBicubicTerms : method == eBxBilinear ? kBilinearTerms : kNearestTerms;
}

// The method that a whole source of width x height gets: each kernel hands
// a source too small for its taps to the next smaller method.
EBxInterpolation MethodForSource(EBxInterpolation method, int width, int height)
{
    if (method == eBxBicubic && (width < kBicubicTerms.taps || height < kBicubicTerms.taps))
        method = eBxBilinear;
    if (method == eBxBilinear && (width < kBilinearTerms.taps || height < kBilinearTerms.taps))
        method = eBxConstant;
    return method;
}

// The first taps that a resampling reads, as a box of columns and rows of
// the whole source (x1 < x0: none yet).
struct FirstTaps
{
    std::int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;

    void Add(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
    {
        x0 = std::min(x0, std::min(a, b));
        x1 = std::max(x1, std::max(a, b));
        y0 = std::min(y0, std::min(c, d));
        y1 = std::max(y1, std::max(c, d));
    }
};

// The first tap (the integer part of the limited position) of the column n
// additions of d on from x. The chain stays within n + 2 roundings of half
// an ulp of its largest value of the product x + n d, so where that product
// is farther than that from every integer edge its tap is the chain's; only
// the rest (and values that are not finite) are jumped to exactly.
int ChainTap(double x, double d, std::int64_t n, double hi)
{
    const double estimate = x + static_cast<double>(n) * d;
    const double reach = std::fabs(x) + std::fabs(estimate) + std::fabs(d);
    const double error = (static_cast<double>(n) + 2.0) * reach * 0x1p-51;
    if (std::isfinite(estimate) && std::isfinite(error)) {
        const int low = static_cast<int>(LimitPosition(estimate - error, hi));
        if (low == static_cast<int>(LimitPosition(estimate + error, hi)))
            return low;
    }
    return static_cast<int>(LimitPosition(ChainJump(x, d, n), hi));
}

// Adds the first taps of the pixels of rect (in a whole destination
// `width` wide) that the kernels of the method read from a whole source of
// width x height: the double-precision kernel's, and the fixed-point one's
// too when fixedPoint is set. Along a run the positions move steadily (a
// chain of rounded additions of one step, or a product), and limiting keeps
// their order, so each run's two ends bound every column's first tap.
void AddFirstTaps(const CBxRect<int>& rect, int width, int srcWidth, int srcHeight, const CBxPicMap& map,
                  const MethodTerms& terms, bool fixedPoint, FirstTaps& taps)
{
    const KernelTarget at{rect.left, rect.top, width};
    const double uHi = PositionBelow(srcWidth - (terms.taps - 1));
    const double vHi = PositionBelow(srcHeight - (terms.taps - 1));
    const std::int64_t stepX = ToFixed16(map.dCos), stepY = ToFixed16(map.dSin);
    const std::int64_t maxX = static_cast<std::int64_t>(srcWidth) - terms.taps;
    const std::int64_t maxY = static_cast<std::int64_t>(srcHeight) - terms.taps;
    ForEachClippedRun(
        rect.Width(), rect.Height(), at, srcWidth, srcHeight, map, terms,
        [&](int, int first, int end, const RunStart& start) {
            const std::int64_t last = static_cast<std::int64_t>(end) - first - 1;
            taps.Add(ChainTap(start.u, map.dCos, start.done, uHi), ChainTap(start.u, map.dCos, start.done + last, uHi),
                     ChainTap(start.v, map.dSin, start.done, vHi), ChainTap(start.v, map.dSin, start.done + last, vHi));
            if (fixedPoint) {
                const std::int64_t u0 = ToFixed16(start.u) + start.done * stepX;
                const std::int64_t v0 = ToFixed16(start.v) + start.done * stepY;
                taps.Add(FixedIndex<true>(u0, maxX), FixedIndex<true>(u0 + last * stepX, maxX),
                         FixedIndex<true>(v0, maxY), FixedIndex<true>(v0 + last * stepY, maxY));
            }
        });
}

// The kernel that Transform runs: Gray64 has no fixed-point kernel, and its
// fast requests run the double-precision one.
ResampleKernel KernelOfCall(EBxInterpolation method, bool fast, const SBxPicBuf& dst)
{
    const PixelFormat format = FormatOf(dst);
    return ResampleKernelFor(method, fast && format != kGray64, format);
}

// rect cut to a picture of width x height; empty when nothing is left.
CBxRect<int> CutTo(const CBxRect<int>& rect, int width, int height)
{
    const CBxRect<int> cut(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                           std::min(rect.bottom, height));
    return cut.left < cut.right && cut.top < cut.bottom ? cut : CBxRect<int>(0, 0, 0, 0);
}

bool Empty(const CBxRect<int>& r) { return r.left >= r.right || r.top >= r.bottom; }

// The rectangle of the whole picture that a picture placed by at holds;
// false when it passes the whole picture or holds nothing.
bool PlacedRect(const SBxPicBuf& pic, const SBxPicWindow& at, CBxRect<int>& rect)
{
    if (pic.pData == nullptr || pic.nWidth <= 0 || pic.nHeight <= 0 || at.nX < 0 || at.nY < 0 ||
        static_cast<std::int64_t>(at.nX) + pic.nWidth > at.nWidth ||
        static_cast<std::int64_t>(at.nY) + pic.nHeight > at.nHeight)
        return false;
    rect = CBxRect<int>(at.nX, at.nY, at.nX + pic.nWidth, at.nY + pic.nHeight);
    return true;
}

}  // namespace

void CBxPicBufAPI::Transform(SBxPicBuf& dst, CBxRect<int> rc, const SBxPicBuf& src, const CBxPicMap& map,
                             EBxInterpolation eInterp, bool bFast)
{
    const ResampleKernel kernel = KernelOfCall(eInterp, bFast, dst);
    if (kernel == nullptr || !SameFormat(dst, src))
        return;

    // A rectangle reaching beyond the destination is cut to it, so that no
    // call writes outside the picture; one wholly outside changes nothing.
    const CBxRect<int> cut = CutTo(rc, dst.nWidth, dst.nHeight);
    if (Empty(cut))
        return;

    SBxPicBuf sub = dst;
    SubPic(sub, dst, cut);

    // The map moved to the rectangle's corner: pixel (left, top) of dst
    // samples what the caller's map gives for it.
    CBxPicMap shifted(map);
    map.MapPointDstToSrc(&shifted.dX0, &shifted.dY0, cut.left, cut.top);

    kernel(sub, WholeTarget(sub), WholeSource(src), shifted, DefaultKernelOptions());
}

void CBxPicBufAPI::Transform(SBxPicBuf& dst, CBxRect<int> rcOuter, const CBxRect<int>& rcInner, const SBxPicBuf& src,
                             const CBxPicMap& map, EBxInterpolation eInterp, bool bFast)
{
    // Top, bottom, left and right strips, in that order; each is skipped on
    // its own when empty.
    Transform(dst, CBxRect<int>(rcOuter.left, rcOuter.top, rcOuter.right, rcInner.top), src, map, eInterp, bFast);
    Transform(dst, CBxRect<int>(rcOuter.left, rcInner.bottom, rcOuter.right, rcOuter.bottom), src, map, eInterp, bFast);
    Transform(dst, CBxRect<int>(rcOuter.left, rcInner.top, rcInner.left, rcInner.bottom), src, map, eInterp, bFast);
    Transform(dst, CBxRect<int>(rcInner.right, rcInner.top, rcOuter.right, rcInner.bottom), src, map, eInterp, bFast);
}

CBxRect<int> CBxPicBufAPI::TransformSourceRect(const CBxRect<int>& rcDst, const CBxSize<int>& dstSize,
                                               const CBxSize<int>& srcSize, const CBxPicMap& map,
                                               EBxInterpolation eInterp, bool bFast)
{
    const CBxRect<int> none(0, 0, 0, 0);
    if (eInterp < eBxConstant || eInterp > eBxBicubic || srcSize.cx <= 0 || srcSize.cy <= 0)
        return none;
    const CBxRect<int> rect = CutTo(rcDst, dstSize.cx, dstSize.cy);
    if (Empty(rect))
        return none;
    const EBxInterpolation method = MethodForSource(eInterp, srcSize.cx, srcSize.cy);
    const MethodTerms& terms = TermsOf(method);
    FirstTaps taps;
    // A fast call of an 8-bit picture runs in fixed point when the source
    // fits it; a Gray64 one runs in double precision, so the fast
    // rectangle holds what both read.
    AddFirstTaps(rect, dstSize.cx, srcSize.cx, srcSize.cy, map, terms,
                 bFast && srcSize.cx <= kFixedMaxSourceSize && srcSize.cy <= kFixedMaxSourceSize, taps);
    if (taps.x1 < taps.x0)
        return none;
    return CBxRect<int>(static_cast<int>(taps.x0), static_cast<int>(taps.y0), static_cast<int>(taps.x1 + terms.taps),
                        static_cast<int>(taps.y1 + terms.taps));
}

char CBxPicBufAPI::TransformWindow(SBxPicBuf& dst, const SBxPicWindow& dstAt, const SBxPicBuf& src,
                                   const SBxPicWindow& srcAt, const CBxPicMap& map, EBxInterpolation eInterp,
                                   bool bFast)
{
    const ResampleKernel kernel = KernelOfCall(eInterp, bFast, dst);
    CBxRect<int> dstRect, srcRect;
    if (kernel == nullptr || !SameFormat(dst, src) || !PlacedRect(dst, dstAt, dstRect))
        return 1;
    const CBxRect<int> need = TransformSourceRect(dstRect, CBxSize<int>(dstAt.nWidth, dstAt.nHeight),
                                                  CBxSize<int>(srcAt.nWidth, srcAt.nHeight), map, eInterp, bFast);
    if (Empty(need))
        return 0;  // the whole call writes nothing there
    if (!PlacedRect(src, srcAt, srcRect) || need.left < srcRect.left || need.top < srcRect.top ||
        need.right > srcRect.right || need.bottom > srcRect.bottom)
        return 1;
    kernel(dst, KernelTarget{dstAt.nX, dstAt.nY, dstAt.nWidth},
           KernelSource{src, srcAt.nX, srcAt.nY, srcAt.nWidth, srcAt.nHeight}, map, DefaultKernelOptions());
    return 0;
}

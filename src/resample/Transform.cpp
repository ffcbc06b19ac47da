// The general resampling entry points: one rectangle of the destination, or
// the frame between two rectangles, by interpolation kind and speed.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/Kernels.h"

#include <algorithm>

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
        kernel(dst, src, map);
}

}  // namespace bxpicbuf

void CBxPicBufAPI::Transform(SBxPicBuf& dst, CBxRect<int> rc, const SBxPicBuf& src, const CBxPicMap& map,
                             EBxInterpolation eInterp, bool bFast)
{
    // Gray64 has no fixed-point kernel: its fast requests run the
    // double-precision one.
    const PixelFormat format = FormatOf(dst);
    const ResampleKernel kernel = ResampleKernelFor(eInterp, bFast && format != kGray64, format);
    if (kernel == nullptr || !SameFormat(dst, src))
        return;

    // A rectangle reaching beyond the destination is cut to it, so that no
    // call writes outside the picture; one wholly outside changes nothing.
    const int left = std::max(rc.left, 0);
    const int top = std::max(rc.top, 0);
    const int right = std::min(rc.right, dst.nWidth);
    const int bottom = std::min(rc.bottom, dst.nHeight);
    if (left >= right || top >= bottom)
        return;

    SBxPicBuf sub = dst;
    SubPic(sub, dst, CBxRect<int>(left, top, right, bottom));

    // The map moved to the rectangle's corner: pixel (left, top) of dst
    // samples what the caller's map gives for it.
    CBxPicMap shifted(map);
    map.MapPointDstToSrc(&shifted.dX0, &shifted.dY0, left, top);

    kernel(sub, src, shifted);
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

CBxRect<int> CBxPicBufAPI::TransformSourceRect(const CBxRect<int>&, const CBxSize<int>&, const CBxSize<int>&,
                                               const CBxPicMap&, EBxInterpolation, bool)
{
    return CBxRect<int>(0, 0, 0, 0);
}

char CBxPicBufAPI::TransformWindow(SBxPicBuf&, const SBxPicWindow&, const SBxPicBuf&, const SBxPicWindow&,
                                   const CBxPicMap&, EBxInterpolation, bool)
{
    return 1;
}

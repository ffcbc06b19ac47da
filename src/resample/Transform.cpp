// The general resampling entry points: one rectangle of the destination, or
// the frame between two rectangles, by interpolation kind and speed.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/Kernels.h"

#include <algorithm>

using namespace bxpicbuf;

namespace {

enum FormatColumn { kGray8, kRgb8, kGray64 };

// Kernel by interpolation kind, speed flag and destination format. Gray64
// has no fixed-point kernel: its fast entries are the double-precision ones.
const ResampleKernel kKernels[3][2][3] = {
    {{NearestGray8, NearestRgb8, NearestGray64}, {NearestFastGray8, NearestFastRgb8, NearestGray64}},
    {{BilinearGray8, BilinearRgb8, BilinearGray64}, {BilinearFastGray8, BilinearFastRgb8, BilinearGray64}},
    {{BicubicGray8, BicubicRgb8, BicubicGray64}, {BicubicFastGray8, BicubicFastRgb8, BicubicGray64}},
};

}  // namespace

void CBxPicBufAPI::Transform(SBxPicBuf& dst, CBxRect<int> rc, const SBxPicBuf& src, const CBxPicMap& map,
                             EBxInterpolation eInterp, bool bFast)
{
    FormatColumn format;
    if (IsGray8(dst))
        format = kGray8;
    else if (IsRgb8(dst))
        format = kRgb8;
    else if (IsGray64(dst))
        format = kGray64;
    else
        return;
    if (eInterp < eBxConstant || eInterp > eBxBicubic)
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

    kKernels[eInterp][bFast ? 1 : 0][format](sub, src, shifted);
}

void CBxPicBufAPI::Transform(SBxPicBuf& dst, CBxRect<int> rcOuter, const CBxRect<int>& rcInner,
                             const SBxPicBuf& src, const CBxPicMap& map, EBxInterpolation eInterp, bool bFast)
{
    // Top, bottom, left and right strips, in that order; each is skipped on
    // its own when empty.
    Transform(dst, CBxRect<int>(rcOuter.left, rcOuter.top, rcOuter.right, rcInner.top), src, map, eInterp, bFast);
    Transform(dst, CBxRect<int>(rcOuter.left, rcInner.bottom, rcOuter.right, rcOuter.bottom), src, map, eInterp,
              bFast);
    Transform(dst, CBxRect<int>(rcOuter.left, rcInner.top, rcInner.left, rcInner.bottom), src, map, eInterp, bFast);
    Transform(dst, CBxRect<int>(rcInner.right, rcInner.top, rcOuter.right, rcInner.bottom), src, map, eInterp, bFast);
}

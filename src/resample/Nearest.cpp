// Nearest-neighbour resampling in double precision: each written destination
// pixel is a copy of the source pixel that contains its sample position.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/Kernels.h"
#include "resample/ResampleCommon.h"

#include <cstring>

namespace bxpicbuf {

namespace {

// Copies whole pixels of bytesPerPixel bytes; components of
// bytesPerComponent bytes decide how rows are stepped.
template <int bytesPerPixel, int bytesPerComponent>
void NearestKernel(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    const int w = src.nWidth;
    const int h = src.nHeight;
    if (w < 1 || h < 1 || dst.nHeight <= 0)
        return;
    const double xHi = PositionBelow(w);
    const double yHi = PositionBelow(h);
    const std::ptrdiff_t srcStep = RowStepBytes(src, bytesPerComponent);
    const std::ptrdiff_t dstStep = RowStepBytes(dst, bytesPerComponent);
    const double dCos = map.dCos;
    const double dSin = map.dSin;
    const unsigned char* const in = src.pData;

    ForEachClippedRun(dst, src, map, kMarginNearest, 0.0, [&](int j, int first, int end, double x, double y) {
        unsigned char* out = RowPtr(dst, j, dstStep) + static_cast<std::ptrdiff_t>(first) * bytesPerPixel;
        for (int i = first; i < end; ++i) {
            const int k = static_cast<int>(LimitPosition(x, xHi));
            const int l = static_cast<int>(LimitPosition(y, yHi));
            std::memcpy(out, in + static_cast<std::ptrdiff_t>(l) * srcStep + static_cast<std::ptrdiff_t>(k) * bytesPerPixel,
                        bytesPerPixel);
            out += bytesPerPixel;
            x += dCos;
            y += dSin;
        }
    });
}

}  // namespace

void NearestGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map) { NearestKernel<1, 1>(dst, src, map); }
void NearestRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map) { NearestKernel<3, 1>(dst, src, map); }
void NearestGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map) { NearestKernel<8, 8>(dst, src, map); }

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformConstant(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    if (bxpicbuf::IsGray8(dst))
        bxpicbuf::NearestGray8(dst, src, map);
    else if (bxpicbuf::IsGray64(dst))
        bxpicbuf::NearestGray64(dst, src, map);
    else if (bxpicbuf::IsRgb8(dst))
        bxpicbuf::NearestRgb8(dst, src, map);
}

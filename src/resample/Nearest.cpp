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
void NearestKernel(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level)
{
    if (src.nWidth < 1 || src.nHeight < 1 || dst.nHeight <= 0)
        return;
    constexpr PixelFormat format = bytesPerComponent == 8 ? kGray64 : bytesPerPixel == 3 ? kRgb8 : kGray8;
    SampleClippedRuns<1, bytesPerPixel, bytesPerComponent>(
        dst, src, map, kMarginNearest, 0.0,
        [](unsigned char* out, const unsigned char* in, std::ptrdiff_t, double, double) {
            std::memcpy(out, in, bytesPerPixel);
        },
        ResampleRowsAt(level).nearest[format]);
}

}  // namespace

void NearestGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level)
{
    NearestKernel<1, 1>(dst, src, map, level);
}
void NearestRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level)
{
    NearestKernel<3, 1>(dst, src, map, level);
}
void NearestGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level)
{
    NearestKernel<8, 8>(dst, src, map, level);
}
void NearestGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    NearestKernel<1, 1>(dst, src, map, ActiveSimdLevel());
}
void NearestRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    NearestKernel<3, 1>(dst, src, map, ActiveSimdLevel());
}
void NearestGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    NearestKernel<8, 8>(dst, src, map, ActiveSimdLevel());
}

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformConstant(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    bxpicbuf::RunResampleKernel(eBxConstant, false, dst, src, map);
}

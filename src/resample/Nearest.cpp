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
void NearestKernel(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                   const KernelOptions& options)
{
    constexpr MethodTerms terms = kNearestTerms;
    if (src.width < terms.taps || src.height < terms.taps || dst.nHeight <= 0)
        return;
    constexpr PixelFormat format = bytesPerComponent == 8 ? kGray64 : bytesPerPixel == 3 ? kRgb8 : kGray8;
    SampleClippedRuns<terms.taps, bytesPerPixel, bytesPerComponent>(
        dst, at, src, map, terms,
        [](unsigned char* out, const unsigned char* in, std::ptrdiff_t, double, double) {
            std::memcpy(out, in, bytesPerPixel);
        },
        ResampleRowsAt(options.level).nearest[format]);
}

}  // namespace

void NearestGray8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                  const KernelOptions& options)
{
    NearestKernel<1, 1>(dst, at, src, map, options);
}
void NearestRgb8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                 const KernelOptions& options)
{
    NearestKernel<3, 1>(dst, at, src, map, options);
}
void NearestGray64(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                   const KernelOptions& options)
{
    NearestKernel<8, 8>(dst, at, src, map, options);
}

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformConstant(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    bxpicbuf::RunResampleKernel(eBxConstant, false, dst, src, map);
}

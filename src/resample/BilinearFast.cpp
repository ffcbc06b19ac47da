// Bilinear resampling in 16.16 fixed point with 16-bit integer weights:
// TransformBilinearFast and its Gray8 and Rgb8 kernels.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "resample/RowSpan.h"

namespace bxpicbuf {
namespace {

template <int kBytes>
void BilinearFast(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                  const KernelOptions& options)
{
    constexpr MethodTerms terms = kBilinearTerms;
    // Tested before the fixed-point range, so that a source too small for four neighbours stays
    // with the fast kernels whatever its range.
    if (src.width < terms.taps || src.height < terms.taps) {
        // The smaller method runs for the destination's format.
        if (kBytes == 1)
            NearestFastGray8(dst, at, src, map, options);
        else
            NearestFastRgb8(dst, at, src, map, options);
        return;
    }
    if (dst.nHeight <= 0)
        return;
    // Same method, other arithmetic: the double-precision kernel takes over the whole call, never
    // just some of its rows.
    if (!FitsFixedPoint(src)) {
        if (kBytes == 1)
            BilinearGray8(dst, at, src, map, options);
        else
            BilinearRgb8(dst, at, src, map, options);
        return;
    }
    RunFastRows<kBytes>(
        dst, at, src, map, terms, options.limit,
        ResampleRowsAt(options.level).bilinearFast[kBytes == 1 ? kGray8 : kRgb8],
        [](unsigned char* d, const unsigned char* p0, std::int64_t u, std::int64_t v, std::ptrdiff_t stride) {
            // All 16 fraction bits serve as the weight. Unlike in the bicubic kernel, no bit has
            // to be dropped.
            const int fx = static_cast<int>(u & kFixedFraction);
            const int fy = static_cast<int>(v & kFixedFraction);
            // gx runs from 1 to 65536, and the top value does not fit in 16 bits, so the weights
            // are held as int.
            const int gx = kFixedOne - fx;
            const int gy = kFixedOne - fy;
            const unsigned char* p1 = p0 + stride;
            for (int c = 0; c < kBytes; ++c) {
                // Each row is rounded before the y pass, so results can differ by one from the
                // double-precision kernel. Neighbours 10, 20 over 11, 21 at fx = 0.25, fy = 0.5
                // give 13 and 14 here and then 14, where the double kernel gets 13.
                const int top = (p0[c] * gx + p0[c + kBytes] * fx + kFixedHalf) >> kFixedShift;
                const int bottom = (p1[c] * gx + p1[c + kBytes] * fx + kFixedHalf) >> kFixedShift;
                // The two weights are not negative and sum to 65536, so the result stays within 0
                // to 255 without a clamp, and the sum stays below 2^24 + 2^15, well inside an int.
                d[c] = static_cast<unsigned char>((top * gy + bottom * fy + kFixedHalf) >> kFixedShift);
            }
        });
}

}  // namespace

void BilinearFastGray8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                       const KernelOptions& options)
{
    BilinearFast<1>(dst, at, src, map, options);
}
void BilinearFastRgb8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                      const KernelOptions& options)
{
    BilinearFast<3>(dst, at, src, map, options);
}

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformBilinearFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    // The true passed here is the only difference from the call in TransformBilinear.
    bxpicbuf::RunResampleKernel(eBxBilinear, true, dst, src, map);
}

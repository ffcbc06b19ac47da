// Bilinear resampling in double precision: each written destination pixel
// interpolates the four source pixels around its sample position.
#include "BxPicBufAPI.h"
#include "Elements.h"
#include "PicFormat.h"
#include "resample/Kernels.h"
#include "resample/ResampleCommon.h"

namespace bxpicbuf {

namespace {

// comp components per pixel, each one byte, or a single double (doubles).
template <int comp, bool doubles>
void BilinearKernel(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                    const KernelOptions& options)
{
    constexpr MethodTerms terms = kBilinearTerms;
    // Interpolation needs a second column and a second row, so a source one pixel wide or high
    // ends up here, including one handed down by the bicubic kernel.
    if (src.width < terms.taps || src.height < terms.taps) {
        // Too small for four neighbours: the whole call is nearest neighbour.
        if constexpr (doubles)
            NearestGray64(dst, at, src, map, options);
        else if constexpr (comp == 1)
            NearestGray8(dst, at, src, map, options);
        else
            NearestRgb8(dst, at, src, map, options);
        return;
    }
    // The test stands after the fallback because the nearest-neighbour kernel is handed the whole
    // call; from here on there is at least one destination row.
    if (dst.nHeight <= 0)
        return;
    constexpr int bytesPerComponent = doubles ? 8 : 1;
    constexpr int bytesPerPixel = comp * bytesPerComponent;
    // The lambda computes one pixel from its 2 x 2 block, with r0 at the upper left neighbour. The
    // table entry passed last is the row routine for the same pixel format at options.level.
    SampleClippedRuns<terms.taps, bytesPerPixel, bytesPerComponent>(
        dst, at, src, map, terms,
        [](unsigned char* out, const unsigned char* r0, std::ptrdiff_t srcStep, double fx, double fy) {
            const unsigned char* r1 = r0 + srcStep;
            // gx and gy weight the left column and the upper row, so fractions of 0 return the
            // upper left pixel exactly.
            const double gx = 1.0 - fx;
            const double gy = 1.0 - fy;
            for (int c = 0; c < comp; ++c) {
                double p00, p01, p10, p11;
                if constexpr (doubles) {
                    p00 = LoadElement<double>(r0);
                    p01 = LoadElement<double>(r0 + 8);
                    p10 = LoadElement<double>(r1);
                    p11 = LoadElement<double>(r1 + 8);
                } else {
                    // The right neighbour is comp bytes on, which is the same component of the
                    // next pixel in interleaved data.
                    p00 = r0[c];
                    p01 = r0[comp + c];
                    p10 = r1[c];
                    p11 = r1[comp + c];
                }
                // The order of the terms is part of the result, as another order can round
                // differently in the last bits.
                const double top = p01 * fx + p00 * gx;
                const double bottom = p11 * fx + p10 * gx;
                const double value = top * gy + bottom * fy;
                // Bytes need no clamp: with fractions in 0 to 1 the value lies between its four
                // neighbours, and even 255 + 0.5 truncates to 255. Neighbours 10, 20 over 30, 40
                // at fx = 0.25, fy = 0.5 give 12.5 and 32.5, then 22.5, stored as 23.
                if constexpr (doubles)
                    StoreElement<double>(out, value);
                else
                    out[c] = static_cast<unsigned char>(static_cast<int>(value + 0.5));
            }
        },
        ResampleRowsAt(options.level)
            .bilinear[doubles     ? kGray64
                      : comp == 1 ? kGray8
                                  : kRgb8]);
}

}  // namespace

// Besides its direct use, this is where the small-source case of BicubicGray8 and the out-of-range
// case of BilinearFastGray8 end up.
void BilinearGray8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                   const KernelOptions& options)
{
    BilinearKernel<1, false>(dst, at, src, map, options);
}
void BilinearRgb8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                  const KernelOptions& options)
{
    BilinearKernel<3, false>(dst, at, src, map, options);
}
void BilinearGray64(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                    const KernelOptions& options)
{
    BilinearKernel<1, true>(dst, at, src, map, options);
}

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformBilinear(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    bxpicbuf::RunResampleKernel(eBxBilinear, false, dst, src, map);
}

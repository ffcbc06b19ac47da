// Bicubic (Catmull-Rom) resampling in double precision: each written
// destination pixel is a weighted sum of the 4 x 4 source pixels around its
// sample position.
#include "BxPicBufAPI.h"
#include "Elements.h"
#include "PicFormat.h"
#include "resample/Kernels.h"
#include "resample/ResampleCommon.h"

namespace bxpicbuf {

namespace {

// The four tap weights for fraction t, each twice the kernel's value; they
// sum to 2.
struct CubicWeights
{
    // In tap order: the sample lies between taps 1 and 2, at fraction t past tap 1, so w0 and w3
    // belong to the outer taps and are zero or negative.
    double w0, w1, w2, w3;
};

inline CubicWeights Weights(double t)
{
    // At t = 0 the weights are 0, 2, 0, 0 and tap 1 comes back unchanged; at t = 0.5 they are
    // -0.125, 1.125, 1.125, -0.125. Leaving out the halving here means the caller must divide once
    // for each axis.
    const double t2 = t * t;
    const double t3 = t2 * t;
    return {2.0 * t2 - t3 - t, 3.0 * t3 - 5.0 * t2 + 2.0, 4.0 * t2 - 3.0 * t3 + t, t3 - t2};
}

// comp components per pixel, each one byte, or a single double (doubles).
template <int comp, bool doubles>
void BicubicKernel(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                   const KernelOptions& options)
{
    constexpr MethodTerms terms = kBicubicTerms;
    // One short side is enough: a 100 x 3 source goes to bilinear as well. That kernel makes its
    // own size test and may step down again to nearest neighbour.
    if (src.width < terms.taps || src.height < terms.taps) {
        // Too small for 4 x 4 taps: the whole call is bilinear.
        if constexpr (doubles)
            BilinearGray64(dst, at, src, map, options);
        else if constexpr (comp == 1)
            BilinearGray8(dst, at, src, map, options);
        else
            BilinearRgb8(dst, at, src, map, options);
        return;
    }
    if (dst.nHeight <= 0)
        return;
    constexpr int bytesPerComponent = doubles ? 8 : 1;
    constexpr int bytesPerPixel = comp * bytesPerComponent;
    // The lambda computes one pixel from its 4 x 4 block; the table entry passed last is the row
    // routine for the same pixel format at options.level. A change to the arithmetic in one has to
    // be weighed against the other.
    SampleClippedRuns<terms.taps, bytesPerPixel, bytesPerComponent>(
        dst, at, src, map, terms,
        [](unsigned char* out, const unsigned char* block, std::ptrdiff_t srcStep, double fx, double fy) {
            const CubicWeights wx = Weights(fx);
            const CubicWeights wy = Weights(fy);
            for (int c = 0; c < comp; ++c) {
                double rows[4];
                // block is the top left tap, so with both fractions 0 the result is the pixel one
                // row down and one to the right of it.
                const unsigned char* p = block;
                for (int r = 0; r < 4; ++r, p += srcStep) {
                    double p0, p1, p2, p3;
                    if constexpr (doubles) {
                        p0 = LoadElement<double>(p);
                        p1 = LoadElement<double>(p + 8);
                        p2 = LoadElement<double>(p + 16);
                        p3 = LoadElement<double>(p + 24);
                    } else {
                        // Taps of one component lie comp bytes apart: for Rgb8 and c = 1 the
                        // offsets are 1, 4, 7 and 10.
                        p0 = p[c];
                        p1 = p[comp + c];
                        p2 = p[2 * comp + c];
                        p3 = p[3 * comp + c];
                    }
                    // Floating-point addition is not associative, so putting these terms in
                    // another order can change the last bits of the result.
                    rows[r] = p1 * wx.w1 + p0 * wx.w0 + p2 * wx.w2 + p3 * wx.w3;
                }
                const double s = rows[1] * wy.w1 + rows[0] * wy.w0 + rows[2] * wy.w2 + rows[3] * wy.w3;
                // Both passes used doubled weights, so s is four times the value, hence 0.25. The
                // negative outer weights let the result overshoot: four equal rows 0, 255, 255,
                // 255 at fx = 0.5 give 270.9. Doubles keep that overshoot, bytes are clamped.
                if constexpr (doubles) {
                    StoreElement<double>(out, s * 0.25);
                } else {
                    // The limited fractions keep s within a few times 255.
                    const int n = static_cast<int>(s * 0.25 + 0.5);
                    // Truncation rounds negative values toward zero, which does no harm because
                    // they all become 0 here.
                    out[c] = static_cast<unsigned char>(n > 255 ? 255 : (n < 0 ? 0 : n));
                }
            }
        },
        ResampleRowsAt(options.level)
            .bicubic[doubles     ? kGray64
                     : comp == 1 ? kGray8
                                 : kRgb8]);
}

}  // namespace

void BicubicGray8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                  const KernelOptions& options)
{
    BicubicKernel<1, false>(dst, at, src, map, options);
}
void BicubicRgb8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                 const KernelOptions& options)
{
    BicubicKernel<3, false>(dst, at, src, map, options);
}
// The double format has no counterpart among the fixed-point kernels, which are instantiated for
// one and three bytes only.
void BicubicGray64(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                   const KernelOptions& options)
{
    BicubicKernel<1, true>(dst, at, src, map, options);
}

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformBicubic(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    bxpicbuf::RunResampleKernel(eBxBicubic, false, dst, src, map);
}

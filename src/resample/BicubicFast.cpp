// Bicubic (Catmull-Rom) resampling in 16.16 fixed point with Q15 fractions
// and weights in units of 1/65536: TransformBicubicFast and its Gray8 and
// Rgb8 kernels.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "resample/RowSpan.h"

namespace bxpicbuf {
namespace {

// One tap row interpolated in x and rounded to an integer (floor of
// sum / 65536 + 0.5; the shift keeps the sign).
template <int kBytes> inline int TapRow(const unsigned char* p, const int wx[4])
{
    // The result is left unclamped, since a row may overshoot 0 to 255 and the y pass needs the
    // true value. A sum of -98304 (-1.5) plus the half gives -65536, which shifts to -1.
    return (p[0] * wx[0] + p[kBytes] * wx[1] + p[2 * kBytes] * wx[2] + p[3 * kBytes] * wx[3] + kFixedHalf) >>
           kFixedShift;
}

// kBytes is both the pixel size and the distance between neighbouring taps. The size test comes
// before the range test, so a small source steps down within the fixed-point family, and the
// double-precision kernels called further on always get enough taps.
template <int kBytes>
void BicubicFast(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                 const KernelOptions& options)
{
    constexpr MethodTerms terms = kBicubicTerms;
    if (src.width < terms.taps || src.height < terms.taps) {
        // The smaller method runs for the destination's format.
        if (kBytes == 1)
            BilinearFastGray8(dst, at, src, map, options);
        else
            BilinearFastRgb8(dst, at, src, map, options);
        return;
    }
    if (dst.nHeight <= 0)
        return;
    // A source outside the fixed-point range keeps the bicubic method and changes only the
    // arithmetic, to the double-precision kernel of the same format.
    if (!FitsFixedPoint(src)) {
        if (kBytes == 1)
            BicubicGray8(dst, at, src, map, options);
        else
            BicubicRgb8(dst, at, src, map, options);
        return;
    }
    RunFastRows<kBytes>(
        dst, at, src, map, terms, options.limit,
        ResampleRowsAt(options.level).bicubicFast[kBytes == 1 ? kGray8 : kRgb8],
        [](unsigned char* d, const unsigned char* p, std::int64_t u, std::int64_t v, std::ptrdiff_t stride) {
            int wx[4];
            int wy[4];
            // The shift drops the lowest of the 16 fraction bits and the mask removes the whole
            // pixels, which p already accounts for. For u = 2.5, 0x28000 becomes 0x14000 and then
            // 0x4000, one half in Q15.
            CubicWeightsQ16(static_cast<int>((u >> (kFixedShift - kQ15Shift)) & kQ15Fraction), wx);
            CubicWeightsQ16(static_cast<int>((v >> (kFixedShift - kQ15Shift)) & kQ15Fraction), wy);
            for (int c = 0; c < kBytes; ++c) {
                // Rounding each row to an integer before the y pass keeps the products within 32
                // bits: a row value has a magnitude of a few hundred, and a weight is at most
                // about 65536.
                const int r0 = TapRow<kBytes>(p + c, wx);
                const int r1 = TapRow<kBytes>(p + c + stride, wx);
                const int r2 = TapRow<kBytes>(p + c + 2 * stride, wx);
                const int r3 = TapRow<kBytes>(p + c + 3 * stride, wx);
                const int value = (r0 * wy[0] + r1 * wy[1] + r2 * wy[2] + r3 * wy[3] + kFixedHalf) >> kFixedShift;
                // The clamp is needed for overshoot: rows 0, 255, 255, 255 at a y fraction of one
                // half come to 271 and are stored as 255.
                d[c] = static_cast<unsigned char>(value > 255 ? 255 : (value < 0 ? 0 : value));
            }
        });
}

}  // namespace

void BicubicFastGray8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                      const KernelOptions& options)
{
    BicubicFast<1>(dst, at, src, map, options);
}
void BicubicFastRgb8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                     const KernelOptions& options)
{
    BicubicFast<3>(dst, at, src, map, options);
}

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformBicubicFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    bxpicbuf::RunResampleKernel(eBxBicubic, true, dst, src, map);
}

// Bilinear resampling in 16.16 fixed point with 16-bit integer weights:
// TransformBilinearFast and its Gray8 and Rgb8 kernels.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "resample/RowSpan.h"

namespace bxpicbuf {
namespace {

// Interpolates between four neighbouring pixels with integer arithmetic, first along x in two rows
// and then along y between them. The public method goes through RunResampleKernel, while the Gray8
// and Rgb8 overloads enter the template directly and fill in a default limit or SIMD level where
// none is given. The template first sends sources under 2 pixels a side to fast nearest neighbour,
// then those FitsFixedPoint rejects to the double-precision kernel. RunFastRows handles the rest,
// with the lambda computing one pixel.
template <int kBytes>
void BilinearFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit, SimdLevel level)
{
    // A destination that is neither Gray8 nor Rgb8 gets no pixels on this route.
    if (src.nWidth < 2 || src.nHeight < 2) {
        // The smaller method runs for the destination's format.
        if (IsGray8(dst))
            NearestFastGray8(dst, src, map, limit, level);
        else if (IsRgb8(dst))
            NearestFastRgb8(dst, src, map, limit, level);
        return;
    }
    if (dst.nHeight <= 0)
        return;
    // The double-precision overloads take neither limit nor level; they use the active SIMD level.
    if (!FitsFixedPoint(src)) {
        if (kBytes == 1)
            BilinearGray8(dst, src, map);
        else
            BilinearRgb8(dst, src, map);
        return;
    }
    RunFastRows<kBytes>(
        dst, src, map, kMarginBilinear, 0.5, 2, limit, ResampleRowsAt(level).bilinearFast[kBytes == 1 ? kGray8 : kRgb8],
        [](unsigned char* d, const unsigned char* p0, std::int64_t u, std::int64_t v, std::ptrdiff_t stride) {
            // The mask keeps the part of the position below one pixel: 2.5 is 163840 in 16.16,
            // which gives fx = 32768 and gx = 32768.
            const int fx = static_cast<int>(u & kFixedFraction);
            const int fy = static_cast<int>(v & kFixedFraction);
            const int gx = kFixedOne - fx;
            const int gy = kFixedOne - fy;
            const unsigned char* p1 = p0 + stride;
            for (int c = 0; c < kBytes; ++c) {
                // Pixels 100 and 200 with fx = 16384 sum to 8192000; adding the half and shifting
                // gives 125. The largest sum is about 255 * 65536, well within an int.
                const int top = (p0[c] * gx + p0[c + kBytes] * fx + kFixedHalf) >> kFixedShift;
                const int bottom = (p1[c] * gx + p1[c + kBytes] * fx + kFixedHalf) >> kFixedShift;
                // No clamp is needed, as the weights add up to kFixedOne and both rows lie in 0 to
                // 255. Rounding twice can differ by one from BilinearKernel: an upper row of 0, 1
                // over a lower row of zeros, with both fractions one half, gives 1 here and 0
                // there.
                d[c] = static_cast<unsigned char>((top * gy + bottom * fy + kFixedHalf) >> kFixedShift);
            }
        });
}

}  // namespace

void BilinearFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit, SimdLevel level)
{
    BilinearFast<1>(dst, src, map, limit, level);
}

void BilinearFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit, SimdLevel level)
{
    BilinearFast<3>(dst, src, map, limit, level);
}

void BilinearFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit)
{
    BilinearFast<1>(dst, src, map, limit, ActiveSimdLevel());
}

void BilinearFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit)
{
    BilinearFast<3>(dst, src, map, limit, ActiveSimdLevel());
}

// Uses kWhereNeeded and the active SIMD level, so callers with no preference need only the
// pictures and the map.
void BilinearFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    BilinearFast<1>(dst, src, map, IndexLimit::kWhereNeeded, ActiveSimdLevel());
}

void BilinearFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    BilinearFast<3>(dst, src, map, IndexLimit::kWhereNeeded, ActiveSimdLevel());
}

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformBilinearFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    bxpicbuf::RunResampleKernel(eBxBilinear, true, dst, src, map);
}

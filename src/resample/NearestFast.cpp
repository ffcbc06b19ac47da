// Nearest-neighbour resampling with positions stepped in 16.16 fixed point
// along each row: TransformConstantFast and its Gray8 and Rgb8 kernels.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "resample/RowSpan.h"

namespace bxpicbuf {
namespace {

// Copies to each written destination pixel the one source pixel its 16.16 position falls in, for
// 1-byte and 3-byte pixels. The public overloads differ only in whether the caller or the defaults
// choose index limiting and instruction-set level; all of them end in this template, which hands
// the row walk to RunFastRows.
template <int kBytes>
void NearestFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit, SimdLevel level)
{
    if (src.nWidth < 1 || src.nHeight < 1 || dst.nHeight <= 0)
        return;
    // One side above 32768 is enough to leave fixed point. The three-argument kernels called here
    // take the active level, so limit and level have no effect on such sources.
    if (!FitsFixedPoint(src)) {
        if (kBytes == 1)
            NearestGray8(dst, src, map);
        else
            NearestRgb8(dst, src, map);
        return;
    }
    // With one tap and no shift, the integer part is the pixel index: u = 2.75 becomes 180224, and
    // 180224 >> 16 gives column 2.
    RunFastRows<kBytes>(dst, src, map, kMarginNearest, 0.0, 1, limit,
                        ResampleRowsAt(level).nearestFast[kBytes == 1 ? kGray8 : kRgb8],
                        [](unsigned char* d, const unsigned char* p, std::int64_t, std::int64_t, std::ptrdiff_t) {
                            // Runs for columns the vector row left over, and for whole pieces of
                            // limited rows.
                            for (int c = 0; c < kBytes; ++c)
                                d[c] = p[c];
                        });
}

}  // namespace

void NearestFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit, SimdLevel level)
{
    NearestFast<1>(dst, src, map, limit, level);
}

void NearestFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit)
{
    NearestFast<1>(dst, src, map, limit, ActiveSimdLevel());
}

void NearestFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit, SimdLevel level)
{
    NearestFast<3>(dst, src, map, limit, level);
}

void NearestFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit)
{
    NearestFast<3>(dst, src, map, limit, ActiveSimdLevel());
}

void NearestFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    NearestFast<1>(dst, src, map, IndexLimit::kWhereNeeded, ActiveSimdLevel());
}

void NearestFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    NearestFast<3>(dst, src, map, IndexLimit::kWhereNeeded, ActiveSimdLevel());
}

}  // namespace bxpicbuf

void CBxPicBufAPI::TransformConstantFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    // Does nothing when the table has no fast kernel for dst's format.
    bxpicbuf::RunResampleKernel(eBxConstant, true, dst, src, map);
}

// Nearest-neighbour resampling with positions stepped in 16.16 fixed point
// along each row: TransformConstantFast and its Gray8 and Rgb8 kernels.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "resample/RowSpan.h"

namespace bxpicbuf {
namespace {

template <int kBytes>
void NearestFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, IndexLimit limit, SimdLevel level)
{
    if (src.nWidth < 1 || src.nHeight < 1 || dst.nHeight <= 0)
        return;
    if (!FitsFixedPoint(src)) {
        if (kBytes == 1)
            NearestGray8(dst, src, map);
        else
            NearestRgb8(dst, src, map);
        return;
    }
    const FastRowFn vectorRow = ResampleRowsAt(level).nearestFast[kBytes == 1 ? kGray8 : kRgb8];
    RunFastRows(dst, src, map, kMarginNearest, 0.0, 1, kBytes, limit,
                [vectorRow](const FastSpan& s, auto limited) {
                    constexpr bool kLimit = decltype(limited)::value;
                    const std::int64_t done = !kLimit && vectorRow != nullptr ? vectorRow(s) : 0;
                    unsigned char* d = s.pDst + done * kBytes;
                    std::int64_t u = s.u + done * s.stepX;
                    std::int64_t v = s.v + done * s.stepY;
                    for (std::int64_t n = s.nCount - done; n > 0; --n) {
                        const unsigned char* p = s.pSrc + FixedIndex<kLimit>(v, s.maxY) * s.srcStride +
                                                 FixedIndex<kLimit>(u, s.maxX) * kBytes;
                        for (int c = 0; c < kBytes; ++c)
                            d[c] = p[c];
                        d += kBytes;
                        u += s.stepX;
                        v += s.stepY;
                    }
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
    bxpicbuf::RunResampleKernel(eBxConstant, true, dst, src, map);
}

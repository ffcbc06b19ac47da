// Nearest-neighbour resampling with positions stepped in 16.16 fixed point
// along each row: TransformConstantFast and its Gray8 and Rgb8 kernels.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "resample/RowSpan.h"

namespace bxpicbuf {
namespace {

// Checks the sizes, then hands the call either to the double kernel or to RunFastRows; kBytes is 1
// or 3, from the two wrappers below.
template <int kBytes>
void NearestFast(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                 const KernelOptions& options)
{
    constexpr MethodTerms terms = kNearestTerms;
    // Beyond this check the largest first-tap index, width or height less taps, cannot be
    // negative.
    if (src.width < terms.taps || src.height < terms.taps || dst.nHeight <= 0)
        return;
    // Tests the whole source's size, not the window's, so every piece of one call takes the same
    // path: 32768 columns stay here, 32769 go to double precision.
    if (!FitsFixedPoint(src)) {
        if (kBytes == 1)
            NearestGray8(dst, at, src, map, options);
        else
            NearestRgb8(dst, at, src, map, options);
        return;
    }
    // The lambda copies the columns that the vector row leaves and all those of limited rows. It
    // ignores the position because p already points at the chosen pixel: u = 163840 (2.5) gives
    // column 163840 >> 16 = 2.
    RunFastRows<kBytes>(dst, at, src, map, terms, options.limit,
                        ResampleRowsAt(options.level).nearestFast[kBytes == 1 ? kGray8 : kRgb8],
                        [](unsigned char* d, const unsigned char* p, std::int64_t, std::int64_t, std::ptrdiff_t) {
                            for (int c = 0; c < kBytes; ++c)
                                d[c] = p[c];
                        });
}

}  // namespace

void NearestFastGray8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                      const KernelOptions& options)
{
    NearestFast<1>(dst, at, src, map, options);
}
void NearestFastRgb8(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                     const KernelOptions& options)
{
    NearestFast<3>(dst, at, src, map, options);
}

}  // namespace bxpicbuf

// Gray64 has no fixed-point kernel, so such a call writes nothing.
void CBxPicBufAPI::TransformConstantFast(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map)
{
    bxpicbuf::RunResampleKernel(eBxConstant, true, dst, src, map);
}

// The resampling rows of the SSE2 level: the fixed-point rows instantiated
// over the SSE2 lane operations, and the double rows of BilinearSse2.cpp and
// BicubicSse2.cpp. Gray8 nearest neighbour has no vector row without
// SSE4.1's byte limits, and Gray8 bilinear (fixed point and double) is faster
// in the plain loop without a 32-bit multiply.
#include "resample/simd/SimdRows.h"
#include "resample/simd/SseOps.h"
#include "resample/simd/FastRowsImpl.h"

namespace bxpicbuf {
namespace sse2 {
namespace {

using Rows = FastRows<Ops>;

ResampleRows Make()
{
    ResampleRows r{};
    r.nearestFast[kRgb8] = Rows::NearestRgb8;
    r.bilinearFast[kRgb8] = Rows::Bilinear<3>;
    r.bicubicFast[kGray8] = Rows::Bicubic<1>;
    r.bicubicFast[kRgb8] = Rows::Bicubic<3>;
    r.bilinear[kRgb8] = BilinearDoubleRowRgb8;
    r.bicubic[kGray8] = BicubicDoubleRowGray8;
    r.bicubic[kRgb8] = BicubicDoubleRowRgb8;
    r.bicubic[kGray64] = BicubicDoubleRowGray64;
    return r;
}

}  // namespace

const ResampleRows* ResampleRowsOf()
{
    static const ResampleRows rows = Make();
    return &rows;
}

}  // namespace sse2
}  // namespace bxpicbuf

// The resampling rows of the SSE4.1 level (the file gets -msse4.1): every
// fixed-point row over the SSE4.1 lane operations. The double rows are
// those of SSE2.
#include "resample/simd/SimdRows.h"
#include "resample/simd/SseOps.h"
#include "resample/simd/BicubicFastRows.h"
#include "resample/simd/BilinearFastRows.h"
#include "resample/simd/NearestFastRows.h"

namespace bxpicbuf {
namespace sse41 {
namespace {

ResampleRows Make()
{
    ResampleRows r{};
    r.nearestFast[kGray8] = NearestFastRows<Ops>::NearestGray8;
    r.nearestFast[kRgb8] = NearestFastRows<Ops>::NearestRgb8;
    r.bilinearFast[kGray8] = BilinearFastRows<Ops>::Bilinear<1>;
    r.bilinearFast[kRgb8] = BilinearFastRows<Ops>::Bilinear<3>;
    r.bicubicFast[kGray8] = BicubicFastRows<Ops>::Bicubic<1>;
    r.bicubicFast[kRgb8] = BicubicFastRows<Ops>::Bicubic<3>;
    return r;
}

}  // namespace

const ResampleRows* ResampleRowsOf()
{
    static const ResampleRows rows = Make();
    return &rows;
}

}  // namespace sse41
}  // namespace bxpicbuf

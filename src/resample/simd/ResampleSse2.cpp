// The resampling rows of the SSE2 level: the fixed-point rows instantiated
// over the SSE2 lane operations, and the double rows of BilinearSse2.cpp and
// BicubicDoubleRows.h. Gray8 nearest neighbour has no vector row without
// SSE4.1's byte limits, and Gray8 bilinear (fixed point and double) is faster
// in the plain loop without a 32-bit multiply.
#include "resample/simd/SimdRows.h"
#include "resample/simd/SseOps.h"
#include "resample/simd/BicubicDoubleRows.h"
#include "resample/simd/DoubleLanesSse2.h"
#include "resample/simd/AddFastRows.h"

namespace bxpicbuf {
namespace sse2 {
namespace {

ResampleRows Make()
{
    ResampleRows r{};
    AddFastRows<Ops>(r);
    r.bilinear[kRgb8] = BilinearDoubleRowRgb8;
    BicubicDoubleRows<Lanes>::AddTo(r);
    return r;
}

}  // namespace

const ResampleRows* OwnRows(Isa, RowsOf<ResampleRows>) noexcept { return TableMadeOnce<ResampleRows, Make>(); }

}  // namespace sse2
}  // namespace bxpicbuf

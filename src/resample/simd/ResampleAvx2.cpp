// The resampling rows of the AVX2 level (the file gets -mavx2, never FMA):
// every fixed-point row over the AVX2 lane operations, and the double rows
// of BilinearAvx2.cpp and BicubicDoubleRows.h.
#include "resample/simd/SimdRows.h"
#include "resample/simd/Avx2Ops.h"
#include "resample/simd/BicubicDoubleRows.h"
#include "resample/simd/DoubleLanesAvx2.h"
#include "resample/simd/AddFastRows.h"

namespace bxpicbuf {
namespace avx2 {
namespace {

ResampleRows Make()
{
    ResampleRows r{};
    AddFastRows<Ops>(r);
    r.nearest[kGray8] = NearestDoubleRowGray8;
    r.nearest[kRgb8] = NearestDoubleRowRgb8;
    r.bilinear[kGray8] = BilinearDoubleRowGray8;
    r.bilinear[kRgb8] = BilinearDoubleRowRgb8;
    r.bilinear[kGray64] = BilinearDoubleRowGray64;
    BicubicDoubleRows<Lanes>::AddTo(r);
    return r;
}

}  // namespace

const ResampleRows* OwnRows(Isa, RowsOf<ResampleRows>) noexcept { return TableMadeOnce<ResampleRows, Make>(); }

}  // namespace avx2
}  // namespace bxpicbuf

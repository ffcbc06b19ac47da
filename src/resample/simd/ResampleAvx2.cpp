// The resampling rows of the AVX2 level (the file gets -mavx2, never FMA):
// every fixed-point row over the AVX2 lane operations, and the double rows
// of BilinearAvx2.cpp and BicubicDoubleRows.h.
#include "resample/simd/SimdRows.h"
#include "resample/simd/Avx2Ops.h"
#include "resample/simd/BicubicDoubleRows.h"
#include "resample/simd/DoubleLanesAvx2.h"
#include "resample/simd/BicubicFastRows.h"
#include "resample/simd/BilinearFastRows.h"
#include "resample/simd/NearestFastRows.h"

namespace bxpicbuf {
namespace avx2 {
namespace {

using Bicubic = BicubicDoubleRows<Lanes>;

ResampleRows Make()
{
    ResampleRows r{};
    r.nearestFast[kGray8] = NearestFastRows<Ops>::NearestGray8;
    r.nearestFast[kRgb8] = NearestFastRows<Ops>::NearestRgb8;
    r.bilinearFast[kGray8] = BilinearFastRows<Ops>::Bilinear<1>;
    r.bilinearFast[kRgb8] = BilinearFastRows<Ops>::Bilinear<3>;
    r.bicubicFast[kGray8] = BicubicFastRows<Ops>::Bicubic<1>;
    r.bicubicFast[kRgb8] = BicubicFastRows<Ops>::Bicubic<3>;
    r.nearest[kGray8] = NearestDoubleRowGray8;
    r.bilinear[kGray8] = BilinearDoubleRowGray8;
    r.bilinear[kRgb8] = BilinearDoubleRowRgb8;
    r.bilinear[kGray64] = BilinearDoubleRowGray64;
    r.bicubic[kGray8] = Bicubic::Row<1>;
    r.bicubic[kRgb8] = Bicubic::Row<3>;
    r.bicubic[kGray64] = Bicubic::RowGray64;
    return r;
}

}  // namespace

const ResampleRows* ResampleRowsOf()
{
    static const ResampleRows rows = Make();
    return &rows;
}

}  // namespace avx2
}  // namespace bxpicbuf

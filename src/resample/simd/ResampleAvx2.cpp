// The resampling rows of the AVX2 level (the file gets -mavx2, never FMA):
// every fixed-point row over the AVX2 lane operations, and the double rows
// of BilinearAvx2.cpp and BicubicAvx2.cpp.
#include "resample/simd/SimdRows.h"
#include "resample/simd/Avx2Ops.h"
#include "resample/simd/FastRowsImpl.h"

namespace bxpicbuf {
namespace avx2 {
namespace {

using Rows = FastRows<Ops>;

ResampleRows Make()
{
    ResampleRows r{};
    r.nearestFast[kGray8] = Rows::NearestGray8;
    r.nearestFast[kRgb8] = Rows::NearestRgb8;
    r.bilinearFast[kGray8] = Rows::Bilinear<1>;
    r.bilinearFast[kRgb8] = Rows::Bilinear<3>;
    r.bicubicFast[kGray8] = Rows::Bicubic<1>;
    r.bicubicFast[kRgb8] = Rows::Bicubic<3>;
    r.bilinear[kGray8] = BilinearDoubleRowGray8;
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

}  // namespace avx2
}  // namespace bxpicbuf

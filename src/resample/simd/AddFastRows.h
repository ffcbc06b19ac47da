// The fixed-point rows that every instruction set's table holds, over its own
// lane operations: the rows of three-byte pixels and the bicubic ones at any
// level; the nearest and bilinear Gray8 rows pick their taps with byte
// shuffles, so only levels with them (Ops::kHasByteShuffle) have those.
// Included by the files of one instruction set each.
#ifndef BXPICBUF_RESAMPLE_SIMD_ADDFASTROWS_H
#define BXPICBUF_RESAMPLE_SIMD_ADDFASTROWS_H

#include "resample/ResampleRows.h"
#include "resample/simd/BicubicFastRows.h"
#include "resample/simd/BilinearFastRows.h"
#include "resample/simd/NearestFastRows.h"

namespace bxpicbuf {

template <class Ops> void AddFastRows(ResampleRows& r)
{
    if constexpr (Ops::kHasByteShuffle) {
        r.nearestFast[kGray8] = NearestFastRows<Ops>::NearestGray8;
        r.bilinearFast[kGray8] = BilinearFastRows<Ops>::template Bilinear<1>;
    }
    r.nearestFast[kRgb8] = NearestFastRows<Ops>::NearestRgb8;
    r.bilinearFast[kRgb8] = BilinearFastRows<Ops>::template Bilinear<3>;
    r.bicubicFast[kGray8] = BicubicFastRows<Ops>::template Bicubic<1>;
    r.bicubicFast[kRgb8] = BicubicFastRows<Ops>::template Bicubic<3>;
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_RESAMPLE_SIMD_ADDFASTROWS_H

// The vector rows of the resampling kernels that each instruction set
// defines, in files compiled for that set alone, and that its table
// (Resample<Isa>.cpp) lists. Only those files include this.
#ifndef BXPICBUF_RESAMPLE_SIMDROWS_H
#define BXPICBUF_RESAMPLE_SIMDROWS_H

#include "resample/ResampleRows.h"

namespace bxpicbuf {

namespace sse2 {
// The double-precision rows (BilinearSse2.cpp, BicubicSse2.cpp).
void BilinearDoubleRowRgb8(DoubleRun& run);
void BicubicDoubleRowGray8(DoubleRun& run);
void BicubicDoubleRowRgb8(DoubleRun& run);
void BicubicDoubleRowGray64(DoubleRun& run);
}  // namespace sse2

namespace avx2 {
// The double-precision rows (BilinearAvx2.cpp, BicubicAvx2.cpp).
void BilinearDoubleRowGray8(DoubleRun& run);
void BilinearDoubleRowRgb8(DoubleRun& run);
void BicubicDoubleRowGray8(DoubleRun& run);
void BicubicDoubleRowRgb8(DoubleRun& run);
void BicubicDoubleRowGray64(DoubleRun& run);
}  // namespace avx2

}  // namespace bxpicbuf

#endif

// The vector rows of the resampling kernels that each instruction set
// defines, in files compiled for that set alone, and that its table
// (Resample<Isa>.cpp) lists. Only those files and tests include this.
#ifndef BXPICBUF_RESAMPLE_SIMDROWS_H
#define BXPICBUF_RESAMPLE_SIMDROWS_H

#include "resample/ResampleRows.h"

namespace bxpicbuf {

namespace sse2 {
// The double-precision bilinear row (BilinearSse2.cpp).
void BilinearDoubleRowRgb8(DoubleRun& run);
}  // namespace sse2

namespace avx2 {
// The double-precision bilinear rows (BilinearAvx2.cpp).
void BilinearDoubleRowGray8(DoubleRun& run);
void BilinearDoubleRowRgb8(DoubleRun& run);
void BilinearDoubleRowGray64(DoubleRun& run);
// The double-precision nearest-neighbour rows (NearestAvx2.cpp).
void NearestDoubleRowGray8(DoubleRun& run);
void NearestDoubleRowRgb8(DoubleRun& run);
// For tests: the positions of `columns` columns from (u, v) as the vector
// rows step them (ChainLanesAvx2.h: u eight columns a step, v four), into us
// and vs.
void ChainPositions(double u, double v, double dCos, double dSin, std::int64_t columns, double* us, double* vs);
}  // namespace avx2

}  // namespace bxpicbuf

#endif

// The vector rows of the resampling kernels that each instruction set
// defines, in files compiled for that set alone, and that its table
// (Resample<Isa>.cpp) lists. Only those files include this.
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
}  // namespace avx2

}  // namespace bxpicbuf

#endif

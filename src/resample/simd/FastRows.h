// The vector loops of the resampling kernels, one set per instruction
// set, each in files compiled for that set alone. FastRowsAt (FixedPoint.h)
// and DoubleRowsAt
// (ResampleCommon.h) hand out the sets that the processor can run.
#ifndef BXPICBUF_RESAMPLE_FASTROWS_H
#define BXPICBUF_RESAMPLE_FASTROWS_H

#include "resample/FixedPoint.h"

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define BXPICBUF_RESAMPLE_X86 1
#endif

namespace bxpicbuf {

#ifdef BXPICBUF_RESAMPLE_X86
namespace sse2 {
std::int64_t NearestRowRgb8(const FastSpan& span);
std::int64_t BilinearRowRgb8(const FastSpan& span);
std::int64_t BicubicRowGray8(const FastSpan& span);
std::int64_t BicubicRowRgb8(const FastSpan& span);

// The double-precision kernels.
void BilinearDoubleRowRgb8(DoubleRun& run);
void BicubicDoubleRowGray8(DoubleRun& run);
void BicubicDoubleRowRgb8(DoubleRun& run);
void BicubicDoubleRowGray64(DoubleRun& run);
}  // namespace sse2

namespace sse41 {
std::int64_t NearestRowGray8(const FastSpan& span);
std::int64_t NearestRowRgb8(const FastSpan& span);
std::int64_t BilinearRowGray8(const FastSpan& span);
std::int64_t BilinearRowRgb8(const FastSpan& span);
std::int64_t BicubicRowGray8(const FastSpan& span);
std::int64_t BicubicRowRgb8(const FastSpan& span);
}  // namespace sse41

namespace avx2 {
std::int64_t NearestRowGray8(const FastSpan& span);
std::int64_t NearestRowRgb8(const FastSpan& span);
std::int64_t BilinearRowGray8(const FastSpan& span);
std::int64_t BilinearRowRgb8(const FastSpan& span);
std::int64_t BicubicRowGray8(const FastSpan& span);
std::int64_t BicubicRowRgb8(const FastSpan& span);

// The double-precision kernels.
void BilinearDoubleRowGray8(DoubleRun& run);
void BilinearDoubleRowRgb8(DoubleRun& run);
void BicubicDoubleRowGray8(DoubleRun& run);
void BicubicDoubleRowRgb8(DoubleRun& run);
void BicubicDoubleRowGray64(DoubleRun& run);
}  // namespace avx2
#endif

}  // namespace bxpicbuf

#endif

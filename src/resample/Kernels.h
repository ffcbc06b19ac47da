// The per-format resampling kernels. Each fills dst from src through map,
// clipping every row against the source; the entry points of CBxPicBufAPI
// and the Transform dispatch pick one of them from one table, by method,
// speed and the destination's format.
#ifndef BXPICBUF_KERNELS_H
#define BXPICBUF_KERNELS_H

#include "BxPicBufAPI.h"
#include "core/CpuFeatures.h"
#include "core/PixelFormat.h"

namespace bxpicbuf {

using ResampleKernel = void (*)(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);

// The kernel of a method (eBxConstant, eBxBilinear, eBxBicubic), speed
// (fixed point when fast) and destination format; null where the method has
// none for that format.
ResampleKernel ResampleKernelFor(EBxInterpolation method, bool fast, PixelFormat format);

// Runs the kernel of the method, speed and dst's format; nothing when none.
void RunResampleKernel(EBxInterpolation method, bool fast, SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);

// Double precision.
void NearestGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void NearestRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void NearestGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BilinearGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BilinearRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BilinearGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BicubicGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BicubicRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BicubicGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);

// The same with the instruction-set level of their vector loops made
// explicit, so that tests can hold every level against the plain loop.
void NearestGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);
void NearestRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);
void NearestGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);
void BilinearGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);
void BilinearRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);
void BilinearGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);
void BicubicGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);
void BicubicRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);
void BicubicGray64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map, SimdLevel level);

// 16.16 fixed point along the rows, 8-bit formats only.
void NearestFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void NearestFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BilinearFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BilinearFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BicubicFastGray8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);
void BicubicFastRgb8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);

}  // namespace bxpicbuf

#endif

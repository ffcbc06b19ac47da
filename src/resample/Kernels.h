// The per-format resampling kernels. Each fills its destination from its
// source through the map, clipping every row against the source; the entry
// points of CBxPicBufAPI and the Transform dispatch pick one of them from one
// table, by method, speed and the destination's format.
//
// Every kernel computes a piece of a whole call: the whole call resamples a
// whole destination from a whole source; the kernel's destination holds a
// rectangle of the whole destination (KernelTarget) and its source a
// rectangle of the whole source (KernelSource). Positions, clipping and
// limits are those of the whole call, so the piece gets the whole call's
// bytes; only the index into the source's pixels is moved to the window.
// The whole call itself is the piece that holds everything.
#ifndef BXPICBUF_KERNELS_H
#define BXPICBUF_KERNELS_H

#include "BxPicBufAPI.h"
#include "core/CpuFeatures.h"
#include "core/PixelFormat.h"

namespace bxpicbuf {

// Where a kernel's destination lies in the whole destination: its pixel
// (0, 0) is the whole one's (x, y), and the whole one is `width` columns
// wide (the clipping of each row depends on it).
struct KernelTarget
{
    int x, y;
    int width;
};

// A kernel's source: pic holds the whole source's pixels from (x, y) on;
// the whole source is width x height. Every pixel that the kernel reads
// lies in pic when pic holds the whole call's source rectangle for the
// destination (WindowHolds in Transform.cpp checks it).
struct KernelSource
{
    SBxPicBuf pic;
    int x, y;
    int width, height;

    // Whether pic is the whole source itself.
    bool Whole() const { return x == 0 && y == 0 && width == pic.nWidth && height == pic.nHeight; }
};

// Where a fast kernel's indices are limited to the source. Ordinary calls
// limit only the spans whose indices could leave the source (long spans,
// where the rounded step runs ahead of the double position, and hostile
// maps); the other setting limits every span, which gives the same bytes and
// lets tests compare the two loops.
enum class IndexLimit
{
    kWhereNeeded,
    kEverywhere
};

// How a kernel runs: the instruction-set level of its vector loops (every
// level gives the same bytes) and, for the fast kernels, the index limits.
struct KernelOptions
{
    SimdLevel level;
    IndexLimit limit;
};

// The whole destination dst, the whole source src and the level in use.
inline KernelTarget WholeTarget(const SBxPicBuf& dst) { return KernelTarget{0, 0, dst.nWidth}; }
inline KernelSource WholeSource(const SBxPicBuf& src) { return KernelSource{src, 0, 0, src.nWidth, src.nHeight}; }
inline KernelOptions DefaultKernelOptions() { return KernelOptions{ActiveSimdLevel(), IndexLimit::kWhereNeeded}; }

using ResampleKernel = void (*)(SBxPicBuf& dst, const KernelTarget& at, const KernelSource& src, const CBxPicMap& map,
                                const KernelOptions& options);

// The kernel of a method (eBxConstant, eBxBilinear, eBxBicubic), speed
// (fixed point when fast) and destination format; null where the method has
// none for that format (Gray64 has no fixed-point kernel).
ResampleKernel ResampleKernelFor(EBxInterpolation method, bool fast, PixelFormat format);

// Runs the whole call of the method, speed and dst's format from src;
// nothing when the formats differ or there is no kernel.
void RunResampleKernel(EBxInterpolation method, bool fast, SBxPicBuf& dst, const SBxPicBuf& src, const CBxPicMap& map);

// Double precision.
void NearestGray8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void NearestRgb8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void NearestGray64(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BilinearGray8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BilinearRgb8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BilinearGray64(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BicubicGray8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BicubicRgb8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BicubicGray64(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);

// 16.16 fixed point along the rows, 8-bit formats only. A whole source
// beyond the 16.16 range runs the double-precision kernel of the method.
void NearestFastGray8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void NearestFastRgb8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BilinearFastGray8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BilinearFastRgb8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BicubicFastGray8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);
void BicubicFastRgb8(SBxPicBuf&, const KernelTarget&, const KernelSource&, const CBxPicMap&, const KernelOptions&);

}  // namespace bxpicbuf

#endif

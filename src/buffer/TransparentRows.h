// Row kernels of the double transparent copy, one table per instruction-set
// level. Every level gives the same bytes as the plain rows; the plain table
// is the definition. The level in use picks the rows (core/CpuFeatures.h).
#ifndef BXPICBUF_TRANSPARENTROWS_H
#define BXPICBUF_TRANSPARENTROWS_H

#include "core/CpuFeatures.h"
#include "core/OwnRows.h"

#include <cstddef>

namespace bxpicbuf {

// The rules of a Gray64 sample (d the destination's old value, s the source's):
enum Blend64Rule : int
{
    kBlendQuarter,        // ((d - s) * 0.25) + s
    kBlendHalf,           // (s + d) * 0.5
    kBlendThreeQuarters,  // ((s - d) * 0.25) + d
    kBlendWeighted,       // (((s - d) * f) * 0.00390625) + d
    kBlend64RuleCount
};

// d[x] = rule(d[x], s[x]) for the samples x from 0 to n - 1, in that order; f
// is used by the weighted rule only. The rows are bytes at any address (a
// host's record need not be aligned to 8). Rows that overlap other than
// exactly give the results of that order too.
using Blend64Row = void (*)(unsigned char* d, const unsigned char* s, std::size_t n, double f);

// The rows of one level; a level leaves null the rules it does not speed up.
struct Blend64Rows
{
    const char* name;  // of the highest level that supplied rows
    Blend64Row rows[kBlend64RuleCount];
};

// The rules for one sample. Internal linkage on purpose: the AVX2 rows compile
// them with other flags, and one shared inline copy could be picked for all.
namespace {
inline double BlendQuarter(double d, double s, double) { return ((d - s) * 0.25) + s; }
inline double BlendHalf(double d, double s, double) { return (s + d) * 0.5; }
inline double BlendThreeQuarters(double d, double s, double) { return ((s - d) * 0.25) + d; }
inline double BlendWeighted(double d, double s, double f) { return (((s - d) * f) * 0.00390625) + d; }
}  // namespace

// The rows of the best level this processor has at or below `level`, the
// rows it lacks taken from the levels below (core/Dispatch.h).
const Blend64Rows& Blend64RowsAt(SimdLevel level) noexcept;
// The rows of the level in use (ActiveSimdLevel).
const Blend64Rows& Blend64RowsActive() noexcept;

// The AVX2 rows (buffer/simd/TransparentCopyAvx2.cpp), or null when this
// build compiled them without AVX2.
namespace avx2 {
const Blend64Rows* OwnRows(Isa, RowsOf<Blend64Rows>) noexcept;
}

}  // namespace bxpicbuf

#endif

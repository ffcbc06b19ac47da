// Row kernels of the double transparent copy, one table per instruction-set
// level. Every level gives the same bytes as the plain rows; the plain table
// is the definition. Rows are chosen once per process from the CPU's features.
#ifndef BXPICBUF_TRANSPARENTROWS_H
#define BXPICBUF_TRANSPARENTROWS_H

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

// d[x] = rule(d[x], s[x]) for x from 0 to n - 1, in that order; f is used by
// the weighted rule only. Rows that overlap other than exactly give the
// results of that order too.
using Blend64Row = void (*)(double* d, const double* s, std::size_t n, double f);

struct Blend64Level
{
    const char* name;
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

const Blend64Level& Blend64Plain();
// The AVX2 rows, or null when this build compiled them without AVX2.
const Blend64Level* Blend64Avx2();
// Every level that this CPU can run, the plain one first.
std::size_t Blend64Levels(const Blend64Level* out[], std::size_t capacity);
// The fastest level that this CPU can run, chosen on first use.
const Blend64Level& Blend64Best();

}  // namespace bxpicbuf

#endif

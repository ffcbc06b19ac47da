// The double kernels step each position along a row by one rounded addition
// per column, x(k+1) = x(k) + d, and every pixel depends on the exact value
// that chain reaches. The chain is serial: each sum waits for the one before.
// This finds stretches of it that need no chain at all.
//
// While x stays strictly inside one binade (one sign, 2^(E-1) < |x| < 2^E
// after the first value), every sum is rounded to the same grid q (the
// spacing of that binade), so every step adds the same r = d rounded to a
// multiple of q, and x(k) = x(0) + k * r exactly. Proof: x(k) and r are
// multiples of q, so y = x(k) + r is a double of the binade with both
// neighbours at distance q; the exact sum x(k) + d differs from y by
// |d - r| < q / 2 (a tie, d exactly halfway between multiples of q, is
// refused: its rounding depends on the parity of x(k)), so it rounds to y.
// On such a stretch k * r and x(0) + k * r are exact (both are multiples of q
// below 2^E in magnitude), so they may be computed in any order and in
// vector lanes; x(k + 4) = x(k) + 4 * r is exact too.
#ifndef BXPICBUF_RESAMPLE_EXACTSTEPS_H
#define BXPICBUF_RESAMPLE_EXACTSTEPS_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace bxpicbuf {

struct ExactStretch
{
    double step;         // r
    std::int64_t steps;  // x(k) = x(0) + k * r for k = 0..steps; 0 when not even x(1)
};

// The stretch of the chain from x by d, at most `most` steps long. A step
// of zero keeps x for `most` steps. Zero, values below 2^-923 or from 2^877
// on, infinite and NaN values, steps of half the binade's top or more and
// ties give 0 steps (the caller steps by the chain).
ExactStretch ExactStretchOf(double x, double d, std::int64_t most);

// The value that n additions x = x + d reach from x, found stretch by
// stretch: each stretch in one jump, the steps between them one addition
// at a time, and a value that an addition leaves as it is kept for the
// rest. Cheap for ordinary maps (a stretch ends only where the chain
// leaves a binade); values from 2^877 on or below 2^-923 that an addition
// does move, and ties, go one addition at a time.
double ChainJump(double x, double d, std::int64_t n);

// Static below: each file gets its own copy, compiled with that file's
// instruction set, so that no copy is shared between files built for
// different ones.

// The bits of x.
static inline std::uint64_t ExactBits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// 2^n for a normal exponent n, from its bits.
static inline double ExactPowerOfTwo(int n)
{
    const std::uint64_t b = static_cast<std::uint64_t>(n + 1023) << 52;
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// ExactStretchOf, for loops that call it often enough to want it inline
// (a call makes them keep their vector registers in memory around it).
static inline ExactStretch ExactStretchInline(double x, double d, std::int64_t most)
{
    const ExactStretch none{0.0, 0};
    const std::uint64_t bits = ExactBits(x);
    // x = 1.f * 2^(b - 1023): the binade [2^(b-1023), 2^(b-1022)) has the
    // grid q = 2^(b-1075). Far from subnormals and overflow (this also
    // refuses zero, subnormals, infinities and NaN).
    const int b = static_cast<int>((bits >> 52) & 0x7ff);
    if (most <= 0 || b == 0 || b == 0x7ff)
        return none;  // zero, subnormal, infinite or NaN
    if (d == 0.0)
        return ExactStretch{0.0, most};  // x + 0 and x - 0 are x for every other x
    if (b < 100 || b > 1900)
        return none;
    // |d| below the binade's lower edge, so that d / q stays below 2^52;
    // NaN fails the comparison.
    if (!(std::fabs(d) < ExactPowerOfTwo(b - 1023)))
        return none;
    const double t = d * ExactPowerOfTwo(1075 - b);           // d in units of q: exact
    const std::int64_t whole = static_cast<std::int64_t>(t);  // |t| < 2^52
    const double part = t - static_cast<double>(whole);       // exact
    if (part == 0.5 || part == -0.5)
        return none;  // a tie
    const std::int64_t r = whole + (part > 0.5 ? 1 : 0) - (part < -0.5 ? 1 : 0);
    // |x| in units of q: the significand, m in [2^52, 2^53); |x| grows by r
    // per step when x is positive, shrinks by r when it is negative.
    constexpr std::int64_t kLow = std::int64_t{1} << 52;
    constexpr std::int64_t kHigh = std::int64_t{1} << 53;
    const std::int64_t m = static_cast<std::int64_t>(bits & (kLow - 1)) | kLow;
    const std::int64_t grow = (bits >> 63) != 0 ? -r : r;
    // Every x(k), k >= 1, must lie strictly inside: kLow < m + k * grow < kHigh.
    std::int64_t steps;
    if (grow == 0)
        steps = m > kLow ? most : 0;
    else if (grow > 0)
        steps = (kHigh - 1 - m) / grow;
    else
        steps = (m - kLow - 1) / -grow;  // m - kLow - 1 >= -1: 0 for m == kLow
    if (steps > most)
        steps = most;
    return ExactStretch{static_cast<double>(r) * ExactPowerOfTwo(b - 1075), steps};
}

}  // namespace bxpicbuf

#endif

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

#include <cstdint>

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

}  // namespace bxpicbuf

#endif

// Stretches of a chain of rounded additions that add one exact step each,
// found from the bits of x and d (this runs at every binade edge of a row,
// so it stays a few dozen instructions).
#include "resample/ExactSteps.h"

#include <cmath>
#include <cstring>

namespace bxpicbuf {

namespace {

std::uint64_t Bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// 2^n for a normal exponent n, from its bits.
double PowerOfTwo(int n)
{
    const std::uint64_t b = static_cast<std::uint64_t>(n + 1023) << 52;
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

}  // namespace

ExactStretch ExactStretchOf(double x, double d, std::int64_t most)
{
    const ExactStretch none{0.0, 0};
    const std::uint64_t bits = Bits(x);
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
    if (!(std::fabs(d) < PowerOfTwo(b - 1023)))
        return none;
    const double t = d * PowerOfTwo(1075 - b);  // d in units of q: exact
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
    return ExactStretch{static_cast<double>(r) * PowerOfTwo(b - 1075), steps};
}

}  // namespace bxpicbuf

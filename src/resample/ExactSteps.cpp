// The out-of-line forms of the chain's stretches (ExactSteps.h).
#include "resample/ExactSteps.h"

#include <cmath>

namespace bxpicbuf {

ExactStretch ExactStretchOf(double x, double d, std::int64_t most) { return ExactStretchInline(x, d, most); }

double ChainJump(double x, double d, std::int64_t n)
{
    while (n > 0) {
        const double next = x + d;
        if (ExactBits(next) == ExactBits(x))
            return x;  // every later addition gives x again
        // Near zero the binades hold a few steps each: adding is cheaper
        // than finding their stretches.
        if (std::fabs(x) < 16.0 * std::fabs(d)) {
            x = next;
            --n;
            continue;
        }
        const ExactStretch s = ExactStretchInline(x, d, n);
        if (s.steps > 0) {
            // x(k) = x + k r, exact on the stretch.
            x = x + static_cast<double>(s.steps) * s.step;
            n -= s.steps;
        } else {
            x = next;
            --n;
        }
    }
    return x;
}

}  // namespace bxpicbuf

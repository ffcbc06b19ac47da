// Conversions from double that are defined for every value.
#ifndef BXPICBUF_NUMERIC_H
#define BXPICBUF_NUMERIC_H

#include <climits>

namespace bxpicbuf {

// Truncation toward zero: NaN gives 0 and values beyond the int range
// saturate to INT_MIN or INT_MAX; every value in range converts as a plain
// conversion would.
inline int TruncToIntSaturated(double v)
{
    if (v != v)
        return 0;
    if (v >= 2147483648.0)
        return INT_MAX;
    if (v <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace bxpicbuf

#endif

// Conversions from double that are defined for every value.
#ifndef BXPICBUF_NUMERIC_H
#define BXPICBUF_NUMERIC_H

#include <climits>
#include <cstdint>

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

// Two's complement wrap to 32 bits: the low 32 bits of v as a signed number
// (the arithmetic of the record's 32-bit fields and of the 8-bit blend).
inline std::int32_t Wrap32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
inline std::int32_t Wrap32(std::int64_t v) { return Wrap32(static_cast<std::uint64_t>(v)); }

}  // namespace bxpicbuf

#endif

#include "resample/RowSpan.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace bxpicbuf {

RowSpanClipper::RowSpanClipper(double margin, int srcWidth, int srcHeight, double dCos, double dSin, int dstWidth)
    : m_(margin), xl_(static_cast<double>(srcWidth) - margin), yl_(static_cast<double>(srcHeight) - margin), cos_(dCos),
      sin_(dSin), wd_(dstWidth)
{}

namespace {

// ceil or floor of a quotient as an int, or false when it lies outside the
// int range (an infinite or NaN quotient included).
bool ToInt(double v, std::int64_t& out)
{
    if (!(v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX)))
        return false;
    out = static_cast<std::int64_t>(v);
    return true;
}

}  // namespace

RowSpan RowSpanClipper::Clip(double xr, double yr) const
{
    const double last = static_cast<double>(wd_) - 1.0;
    const bool startValid = Valid(xr, yr);
    const bool endValid = Valid(last * cos_ + xr, last * sin_ + yr);
    if (startValid && endValid)
        return {RowSpan::kWholeRow, 0, wd_};

    // Candidates are held wide so that floor(q) + 1 cannot overflow.
    std::int64_t first = 0;
    std::int64_t end = wd_;
    const auto xAt = [&](std::int64_t k) { return static_cast<double>(k) * cos_ + xr; };
    const auto yAt = [&](std::int64_t k) { return static_cast<double>(k) * sin_ + yr; };

    // A candidate first column c needs the other coordinate valid at c; a
    // candidate end e needs it valid at e - 1.
    const auto offerFirst = [&](bool ok, std::int64_t c, bool otherValidAtC) {
        if (ok && first < c && c < end && otherValidAtC)
            first = c;
    };
    const auto offerEnd = [&](bool ok, std::int64_t e, bool otherValidAtEndMinus1) {
        if (ok && first < e && e < end && otherValidAtEndMinus1)
            end = e;
    };

    // The tests of the other coordinate are evaluated only for candidates in
    // range, through the lambdas' short-circuit order below.
    std::int64_t c = 0;
    if (cos_ != 0.0) {
        double q = (m_ - xr) / cos_;
        if (cos_ > 0.0) {
            const bool ok = ToInt(std::ceil(q), c);
            offerFirst(ok, c, ok && YValid(yAt(c)));
        } else {
            const bool ok = ToInt(std::floor(q), c);
            offerEnd(ok, c + 1, ok && YValid(yAt(c)));
        }
        q = (xl_ - xr) / cos_;
        if (cos_ > 0.0) {
            const bool ok = ToInt(std::ceil(q), c);
            offerEnd(ok, c, ok && YValid(yAt(c - 1)));
        } else {
            const bool ok = ToInt(std::floor(q), c);
            offerFirst(ok, c + 1, ok && YValid(yAt(c + 1)));
        }
    }
    if (sin_ != 0.0) {
        double q = (m_ - yr) / sin_;
        if (sin_ > 0.0) {
            const bool ok = ToInt(std::ceil(q), c);
            offerFirst(ok, c, ok && XValid(xAt(c)));
        } else {
            const bool ok = ToInt(std::floor(q), c);
            offerEnd(ok, c + 1, ok && XValid(xAt(c)));
        }
        q = (yl_ - yr) / sin_;
        if (sin_ > 0.0) {
            const bool ok = ToInt(std::ceil(q), c);
            offerEnd(ok, c, ok && XValid(xAt(c - 1)));
        } else {
            const bool ok = ToInt(std::floor(q), c);
            offerFirst(ok, c + 1, ok && XValid(xAt(c + 1)));
        }
    }

    if (!((startValid || first > 0) && (endValid || end < wd_)))
        return {RowSpan::kNothing, 0, 0};
    return {RowSpan::kSpan, static_cast<int>(first), static_cast<int>(end)};
}

}  // namespace bxpicbuf

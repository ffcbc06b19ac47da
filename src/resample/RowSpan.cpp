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

// The columns first..end-1 of a row as the candidates narrow them, held wide
// so that floor(q) + 1 cannot overflow. A candidate first column c needs the
// other coordinate valid at c; a candidate end e needs it valid at e - 1.
struct ColumnRange
{
    std::int64_t first, end;

    void OfferFirst(bool ok, std::int64_t c, bool otherValidAtC)
    {
        if (ok && first < c && c < end && otherValidAtC)
            first = c;
    }
    void OfferEnd(bool ok, std::int64_t e, bool otherValidAtEndMinus1)
    {
        if (ok && first < e && e < end && otherValidAtEndMinus1)
            end = e;
    }
};

// The candidates of one coordinate, start + k step at column k, which is
// valid from low on and below high: the columns where it enters and leaves
// that range (none for step 0). otherValid(k) tells whether the other
// coordinate is valid at column k; it is asked only for candidates in the
// int range.
template <class OtherValid>
void OfferAxis(double start, double step, double low, double high, const OtherValid& otherValid, ColumnRange& range)
{
    if (step == 0.0)
        return;
    std::int64_t c = 0;
    if (step > 0.0) {
        bool ok = ToInt(std::ceil((low - start) / step), c);
        range.OfferFirst(ok, c, ok && otherValid(c));
        ok = ToInt(std::ceil((high - start) / step), c);
        range.OfferEnd(ok, c, ok && otherValid(c - 1));
    } else {
        bool ok = ToInt(std::floor((low - start) / step), c);
        range.OfferEnd(ok, c + 1, ok && otherValid(c));
        ok = ToInt(std::floor((high - start) / step), c);
        range.OfferFirst(ok, c + 1, ok && otherValid(c + 1));
    }
}

}  // namespace

RowSpan RowSpanClipper::Clip(double xr, double yr) const
{
    const double last = static_cast<double>(wd_) - 1.0;
    const bool startValid = Valid(xr, yr);
    const bool endValid = Valid(last * cos_ + xr, last * sin_ + yr);
    if (startValid && endValid)
        return {RowSpan::kWholeRow, 0, wd_};

    ColumnRange range{0, wd_};
    OfferAxis(
        xr, cos_, m_, xl_, [&](std::int64_t k) { return YValid(static_cast<double>(k) * sin_ + yr); }, range);
    OfferAxis(
        yr, sin_, m_, yl_, [&](std::int64_t k) { return XValid(static_cast<double>(k) * cos_ + xr); }, range);
    if (!((startValid || range.first > 0) && (endValid || range.end < wd_)))
        return {RowSpan::kNothing, 0, 0};
    return {RowSpan::kSpan, static_cast<int>(range.first), static_cast<int>(range.end)};
}

}  // namespace bxpicbuf

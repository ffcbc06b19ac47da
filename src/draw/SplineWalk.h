// The pixel chain of one Catmull-Rom spline segment, found by adaptive
// subdivision of the curve parameter. Kept in a header as a template over the
// curve and the painting step so that the order of the chain, the number of
// curve evaluations and the depth of the subdivision can be observed.
#ifndef BXPICBUF_DRAW_SPLINEWALK_H
#define BXPICBUF_DRAW_SPLINEWALK_H

#include "BxPicBufAPI.h"
#include "Numeric.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace bxpicbuf {

struct CurvePoint
{
    int x, y;
    double t;
};

// The pixel of parameter t: the weighted sum of the four control
// coordinates, left to right, rounded by adding 0.5 and truncating.
inline CurvePoint SplinePixel(const CBxPoint<int>& p0, const CBxPoint<int>& p1, const CBxPoint<int>& p2,
                              const CBxPoint<int>& p3, double t)
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double a = (t2 * 2 - t3 - t) * 0.5;
    const double b = (t3 * 3 - t2 * 5 + 2) * 0.5;
    const double c = (t2 * 4 - t3 * 3 + t) * 0.5;
    const double d = (t3 - t2) * 0.5;
    const double x = static_cast<double>(p0.x) * a + static_cast<double>(p1.x) * b + static_cast<double>(p2.x) * c +
                     static_cast<double>(p3.x) * d + 0.5;
    const double y = static_cast<double>(p0.y) * a + static_cast<double>(p1.y) * b + static_cast<double>(p2.y) * c +
                     static_cast<double>(p3.y) * d + 0.5;
    return {TruncToIntSaturated(x), TruncToIntSaturated(y), t};
}

// One coordinate of the segment in power form, X(t) = q0 + (k1 t + k2 t^2 +
// k3 t^3) / 2. The doubled coefficients are integer combinations of the
// control coordinates below 12 * 2^31 in magnitude, so they are exact.
class SplineAxis
{
public:
    SplineAxis(int c0, int c1, int c2, int c3)
        : q0_(c1),
          k1_(static_cast<double>(std::int64_t{c2} - c0)),
          k2_(static_cast<double>(2 * std::int64_t{c0} - 5 * std::int64_t{c1} + 4 * std::int64_t{c2} - c3)),
          k3_(static_cast<double>(-std::int64_t{c0} + 3 * std::int64_t{c1} - 3 * std::int64_t{c2} + c3)),
          // See Misses below for the size of the margin.
          margin_((static_cast<double>(std::llabs(c0)) + static_cast<double>(std::llabs(c1)) +
                   static_cast<double>(std::llabs(c2)) + static_cast<double>(std::llabs(c3)) + 1) *
                  0x1p-36)
    {
    }

    // True when no t in [t0, t1] gives a pixel coordinate in [0, size):
    // the curve's coordinate X(t) stays at or below -1.5 (the +0.5 and the
    // truncation toward zero put everything above -1.5 on column 0 or
    // beyond) or at or above size - 0.5.
    //
    // The cubic over [t0, t1] lies in the convex hull of its Bezier points
    // X(t0), X(t0) + h X'(t0) / 3, X(t1) - h X'(t1) / 3, X(t1), h = t1 - t0,
    // computed here in double. With S the sum of the magnitudes of the four
    // control coordinates (at most 2^33), the rounding of these four values
    // stays below about 2^-44 S, and the pixel's own weighted sum differs
    // from the exact X(t) + 0.5 by less than about 2^-46 (S + 1); the margin
    // 2^-36 (S + 1) covers both with room to spare, and also the rounding of
    // the comparisons below (the hull values are below 50 S). A stretch that
    // passes within the margin of an edge is walked, never skipped.
    bool Misses(double t0, double t1, int size) const
    {
        const double h = t1 - t0;
        const double b0 = Value(t0);
        const double b3 = Value(t1);
        const double b1 = b0 + Slope(t0) * h / 3;
        const double b2 = b3 - Slope(t1) * h / 3;
        const double lo = Min(Min(b0, b1), Min(b2, b3));
        const double hi = Max(Max(b0, b1), Max(b2, b3));
        return hi + margin_ <= -1.5 || lo - margin_ >= static_cast<double>(size) - 0.5;
    }

private:
    static double Min(double a, double b) { return b < a ? b : a; }
    static double Max(double a, double b) { return b > a ? b : a; }
    double Value(double t) const { return q0_ + 0.5 * (t * (k1_ + t * (k2_ + t * k3_))); }
    double Slope(double t) const { return 0.5 * (k1_ + t * (2 * k2_ + t * (3 * k3_))); }

    double q0_, k1_, k2_, k3_, margin_;
};

// The segment as the walk sees it: the pixel of a parameter, and a test that
// the curve over a parameter interval paints nothing in a width x height picture.
class SplineCurve
{
public:
    SplineCurve(const CBxPoint<int>& p0, const CBxPoint<int>& p1, const CBxPoint<int>& p2, const CBxPoint<int>& p3,
                int width, int height)
        : p0_(p0), p1_(p1), p2_(p2), p3_(p3), x_(p0.x, p1.x, p2.x, p3.x), y_(p0.y, p1.y, p2.y, p3.y),
          width_(width), height_(height)
    {
    }

    CurvePoint At(double t) const { return SplinePixel(p0_, p1_, p2_, p3_, t); }
    bool MissesPicture(double t0, double t1) const
    {
        return x_.Misses(t0, t1, width_) || y_.Misses(t0, t1, height_);
    }

private:
    CBxPoint<int> p0_, p1_, p2_, p3_;
    SplineAxis x_, y_;
    int width_, height_;
};

// The pending stack's capacity: the deepest subdivision that parameters of
// type double admit. The proof, for the walk below:
//
// A pushed parameter is m = (top.t - current.t) * 0.5 + current.t in double,
// and c <= m <= T for c = current.t <= T = top.t in [0, 1] (rounding is
// monotone). m == c gives the current pixel again (pops instead of pushing)
// unless current is still the start record, whose pixel is the given P1
// rather than the rounding at t = 0; m == T gives the top pixel unless top is
// the end record. Each of these two pushes can happen once, the record lives
// for one step, and they cannot be on the stack together (the second needs the
// end record on top). Every other push nests strictly.
//
// Let s be the spacing of doubles at c. Every double at or above c is a
// multiple of s, so the gap from c to each pending parameter is a whole
// number g of units s, and from c to 1 it is at most 2^1074 (s >= 2^-1074 and
// (1 - c) / s <= 2^1074 in every binade). A strict push from a top at gap g
// gives g' <= ceil(g / 2) when m stays in c's binade, g' <= g / 2 + 1 when m
// rounds onto the coarser grid just above it, and g' <= g / 2 (1 + 2^-50)
// when the subtraction or the addition rounds relative to a gap of 2^52 units
// or more; so always g' - 2 <= r (g - 2) with r = (1 + 2^-50) / 2. Moving
// current up (by whole units, the spacing growing by powers of two) keeps
// that relation between neighbours. So the record j places above the end
// record has g - 2 <= 2^1074 r^j: records 1075 and 1076 have gaps of at most
// 2 and 1 units, and no strict record nests inside a gap of 1. With the end
// record and the one repeated record, the stack never holds more than
// 1074 + 4 records. A curve built to go deep (tests/draw) reaches 1076.
constexpr int kSplineHalvings = std::numeric_limits<double>::digits - std::numeric_limits<double>::min_exponent;
constexpr int kSplineMaxPending = kSplineHalvings + 4;
static_assert(std::numeric_limits<double>::is_iec559 && kSplineHalvings == 1074 &&
                  std::numeric_limits<double>::has_denorm == std::denorm_present,
              "the depth bound of the spline walk is derived for IEEE binary64 with subnormals");

// Walks the chain from `first` (parameter 0) to `last` (parameter 1) and
// calls paint(x, y) for each pixel in [0, width) x [0, height), in chain
// order; a pixel can come more than once. curve.At(t) gives the pixel of a
// parameter. With kSkipOutside, a pending stretch whose both ends are outside
// the picture and for which curve.MissesPicture(current.t, top.t) holds is
// passed over in one step: everything the walk would do on it paints pixels
// of the curve over that interval and ends with current = top, so the
// painted pixels and the walk's state are the same as without the skip.
// Returns the deepest the pending stack got. Allocates nothing.
template <bool kSkipOutside, class Curve, class Paint>
int WalkPixelChain(int width, int height, const CurvePoint& first, const CurvePoint& last, Curve& curve,
                   Paint& paint)
{
    const auto inside = [&](const CurvePoint& pt) {
        return 0 <= pt.x && pt.x < width && 0 <= pt.y && pt.y < height;
    };
    if (kSkipOutside && (width <= 0 || height <= 0))
        return 0;

    CurvePoint pending[kSplineMaxPending];
    int depth = 0;
    int deepest = 1;
    CurvePoint current = first;
    if (inside(current))
        paint(current.x, current.y);
    pending[depth++] = last;
    while (depth > 0) {
        const CurvePoint top = pending[depth - 1];
        if (kSkipOutside && !inside(current) && !inside(top) && curve.MissesPicture(current.t, top.t)) {
            current = top;
            --depth;
            continue;
        }
        const double tm = (top.t - current.t) * 0.5 + current.t;
        const CurvePoint mid = curve.At(tm);
        if ((mid.x == current.x && mid.y == current.y) || (mid.x == top.x && mid.y == top.y)) {
            current = top;
            if (inside(current))
                paint(current.x, current.y);
            --depth;
            continue;
        }
        // Differences of saturated coordinates can span 2^32: compare wide.
        const std::int64_t ddx = std::int64_t{mid.x} - current.x;
        const std::int64_t ddy = std::int64_t{mid.y} - current.y;
        if (ddx >= -1 && ddx <= 1 && ddy >= -1 && ddy <= 1) {
            current = mid;
            if (inside(current))
                paint(current.x, current.y);
        } else {
            if (depth == kSplineMaxPending)
                return depth;  // not reachable (see the bound above); keeps the array's end safe
            pending[depth++] = mid;
            if (depth > deepest)
                deepest = depth;
        }
    }
    return deepest;
}

// The segment from p1 to p2 in a width x height picture, passing over the
// stretches that lie outside it. Paints what WalkSplineSegmentLiteral paints,
// in the same order.
template <class Paint>
void WalkSplineSegment(int width, int height, const CBxPoint<int>& p0, const CBxPoint<int>& p1,
                       const CBxPoint<int>& p2, const CBxPoint<int>& p3, Paint paint)
{
    SplineCurve curve(p0, p1, p2, p3, width, height);
    WalkPixelChain<true>(width, height, {p1.x, p1.y, 0.0}, {p2.x, p2.y, 1.0}, curve, paint);
}

// The same walk evaluating every step, whatever the picture: the reference.
template <class Paint>
void WalkSplineSegmentLiteral(int width, int height, const CBxPoint<int>& p0, const CBxPoint<int>& p1,
                              const CBxPoint<int>& p2, const CBxPoint<int>& p3, Paint paint)
{
    SplineCurve curve(p0, p1, p2, p3, width, height);
    WalkPixelChain<false>(width, height, {p1.x, p1.y, 0.0}, {p2.x, p2.y, 1.0}, curve, paint);
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_DRAW_SPLINEWALK_H

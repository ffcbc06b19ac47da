// The pixel chain of one Catmull-Rom spline segment, found by adaptive
// subdivision of the curve parameter. Kept in a header as a template over the
// painting step so that the order of the chain can be observed.
#ifndef BXPICBUF_DRAW_SPLINEWALK_H
#define BXPICBUF_DRAW_SPLINEWALK_H

#include "BxPicBufAPI.h"
#include "Numeric.h"

#include <climits>
#include <cstdint>
#include <vector>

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

// Calls paint(x, y) for each pixel of the chain from p1 to p2 that lies in
// [0, width) x [0, height), in chain order; a pixel can come more than once.
// The pending points wait on a last-in-first-out stack; std::bad_alloc from
// its growth passes to the caller, and the stack is released on every way out.
template <class Paint>
void WalkSplineSegment(int width, int height, const CBxPoint<int>& p0, const CBxPoint<int>& p1,
                       const CBxPoint<int>& p2, const CBxPoint<int>& p3, Paint paint)
{
    auto paintInside = [&](const CurvePoint& pt) {
        if (0 <= pt.x && pt.x < width && 0 <= pt.y && pt.y < height)
            paint(pt.x, pt.y);
    };

    CurvePoint current{p1.x, p1.y, 0.0};
    paintInside(current);
    std::vector<CurvePoint> pending;
    pending.push_back({p2.x, p2.y, 1.0});
    while (!pending.empty()) {
        const CurvePoint top = pending.back();
        const double tm = (top.t - current.t) * 0.5 + current.t;
        const CurvePoint mid = SplinePixel(p0, p1, p2, p3, tm);
        if ((mid.x == current.x && mid.y == current.y) || (mid.x == top.x && mid.y == top.y)) {
            current = top;
            paintInside(current);
            pending.pop_back();
            continue;
        }
        // Differences of saturated coordinates can span 2^32: compare wide.
        const std::int64_t ddx = std::int64_t{mid.x} - current.x;
        const std::int64_t ddy = std::int64_t{mid.y} - current.y;
        if (ddx >= -1 && ddx <= 1 && ddy >= -1 && ddy <= 1) {
            current = mid;
            paintInside(current);
        } else {
            pending.push_back(mid);
        }
    }
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_DRAW_SPLINEWALK_H

// Thin and wide straight lines on one integer Bresenham pixel path.
//
// The path runs from (x0, y0) to (x1, y1) along its major axis (x when
// |dx| >= |dy|), one step per major coordinate; the error term decides at
// each step whether the minor coordinate moves as well. End points may be
// anywhere in the 32-bit range, so the path can be some 2^32 steps long.
// Before walking, the path is cut to the steps whose pixels can touch the
// picture: the step count of the cut's first point follows from the major
// coordinate directly, and from the minor coordinate by a bounded search over
// a closed form of the walk, so the walk starts exactly where the full walk
// from (x0, y0) would pass. Work is then proportional to the pixels painted.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "draw/ClipFill.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace bxpicbuf {
namespace {

// The path in major/minor terms: coordinate a along the major axis, b along
// the minor one, both counted wide.
struct LinePath
{
    bool xMajor;
    std::int64_t a0, b0;  // start point
    std::int64_t da, db;  // |major difference| >= |minor difference| >= 0
    std::int64_t sa, sb;  // +1 or -1
};

LinePath MakeLinePath(int x0, int y0, int x1, int y1)
{
    const std::int64_t dx = std::int64_t{x1} - x0;
    const std::int64_t dy = std::int64_t{y1} - y0;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    const std::int64_t sx = dx >= 0 ? 1 : -1;
    const std::int64_t sy = dy >= 0 ? 1 : -1;
    if (adx >= ady)
        return {true, x0, y0, adx, ady, sx, sy};
    return {false, y0, x0, ady, adx, sy, sx};
}

// Step i of the walk in closed form. After i steps the minor coordinate has
// moved k = floor((2 i db + da) / (2 da)) times and the error term is
// 2 (i + 1) db - da - 2 k da. With i db = q da + r (i, db < 2^32, so the
// product fits 64 unsigned bits), k = q + [2 r >= da] and every other term
// stays below 2^35.
struct PathStep
{
    std::int64_t k;  // minor moves so far
    std::int64_t e;  // error term tested at this step
};

PathStep StepAt(const LinePath& p, std::int64_t i)
{
    const std::uint64_t prod = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(p.db);
    const std::uint64_t da = static_cast<std::uint64_t>(p.da);
    const std::int64_t q = static_cast<std::int64_t>(prod / da);
    const std::int64_t r = static_cast<std::int64_t>(prod % da);
    const bool carry = 2 * r >= p.da;
    return {q + (carry ? 1 : 0), 2 * p.db - p.da + 2 * r - (carry ? 2 * p.da : 0)};
}

// The first step whose minor move count reaches k, for 1 <= k <= db (da > 0).
// The count never falls as i grows and reaches db at i = da.
std::int64_t FirstStepReaching(const LinePath& p, std::int64_t k)
{
    std::int64_t lo = 0, hi = p.da;  // StepAt(lo).k < k <= StepAt(hi).k
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (StepAt(p, mid).k >= k)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// Consecutive steps of the path that all lie inside a box.
struct PathRun
{
    std::int64_t count;  // 0 when no step lies inside
    std::int64_t a, b;   // first point
    std::int64_t e;      // its error term
};

// Steps i in [lo, hi] of 0..range whose coordinate c0 + s * i lies in [cmin, cmax).
void StepsInside(std::int64_t c0, std::int64_t s, std::int64_t cmin, std::int64_t cmax, std::int64_t range,
                 std::int64_t& lo, std::int64_t& hi)
{
    if (s > 0) {
        lo = cmin - c0;
        hi = cmax - 1 - c0;
    } else {
        lo = c0 - (cmax - 1);
        hi = c0 - cmin;
    }
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min(hi, range);
}

// The steps of the path inside [amin, amax) x [bmin, bmax) in major/minor
// coordinates. Both coordinates move monotonically, so they form one run.
PathRun ClipPath(const LinePath& p, std::int64_t amin, std::int64_t amax, std::int64_t bmin, std::int64_t bmax)
{
    const PathRun none{0, 0, 0, 0};
    if (p.da == 0) {
        const bool inside = amin <= p.a0 && p.a0 < amax && bmin <= p.b0 && p.b0 < bmax;
        return inside ? PathRun{1, p.a0, p.b0, 0} : none;
    }
    std::int64_t ilo, ihi, klo, khi;
    StepsInside(p.a0, p.sa, amin, amax, p.da, ilo, ihi);
    StepsInside(p.b0, p.sb, bmin, bmax, p.db, klo, khi);
    if (ilo > ihi || klo > khi)
        return none;
    if (klo > 0)
        ilo = std::max(ilo, FirstStepReaching(p, klo));
    if (khi < p.db)
        ihi = std::min(ihi, FirstStepReaching(p, khi + 1) - 1);
    if (ilo > ihi)
        return none;
    const PathStep s = StepAt(p, ilo);
    return {ihi - ilo + 1, p.a0 + p.sa * ilo, p.b0 + p.sb * s.k, s.e};
}

// Walks a run, calling paint() at each point and stepMajor() / stepMinor() to
// move; no move follows the last point.
template <class Paint, class StepMajor, class StepMinor>
void WalkRun(const LinePath& p, const PathRun& run, Paint paint, StepMajor stepMajor, StepMinor stepMinor)
{
    const std::int64_t straight = 2 * p.db;
    const std::int64_t diagonal = 2 * (p.db - p.da);
    std::int64_t e = run.e;
    for (std::int64_t n = run.count; n > 0; --n) {
        paint();
        if (n == 1)
            break;
        if (e < 0) {
            e += straight;
        } else {
            e += diagonal;
            stepMinor();
        }
        stepMajor();
    }
}

}  // namespace
}  // namespace bxpicbuf

using namespace bxpicbuf;

void CBxPicBufAPI::DrawLine(SBxPicBuf& pic, int nX0, int nY0, int nX1, int nY1, const CBxColor& color)
{
    if (!IsGray8(pic))
        return;
    const LinePath p = MakeLinePath(nX0, nY0, nX1, nY1);
    const std::int64_t w = pic.nWidth, h = pic.nHeight;
    const PathRun run = p.xMajor ? ClipPath(p, 0, w, 0, h) : ClipPath(p, 0, h, 0, w);
    if (run.count == 0)
        return;

    // Every point of the run is inside: move the write position directly.
    const unsigned char grey = std::max(color.r, std::max(color.g, color.b));
    const std::int64_t stride = pic.nStride;
    const std::int64_t x = p.xMajor ? run.a : run.b;
    const std::int64_t y = p.xMajor ? run.b : run.a;
    const std::int64_t majorStep = p.xMajor ? p.sa : p.sa * stride;
    const std::int64_t minorStep = p.xMajor ? p.sb * stride : p.sb;
    std::int64_t offset = y * stride + x;
    WalkRun(
        p, run, [&] { pic.pData[static_cast<std::ptrdiff_t>(offset)] = grey; }, [&] { offset += majorStep; },
        [&] { offset += minorStep; });
}

void CBxPicBufAPI::DrawLine(SBxPicBuf& pic, int nX0, int nY0, int nX1, int nY1, int nWidth, const CBxColor& color)
{
    if (!IsRgb8(pic) || nWidth <= 0)
        return;
    // Width 1 takes the same rule as every width: a one-pixel cross strip of
    // three-byte pixels.
    const LinePath p = MakeLinePath(nX0, nY0, nX1, nY1);
    const std::int64_t w = pic.nWidth, h = pic.nHeight, half = nWidth;
    // A strip across the major axis reaches half - 1 pixels to either side, so
    // only points within that distance of the picture along the minor axis
    // can paint anything.
    const PathRun run =
        p.xMajor ? ClipPath(p, 0, w, 1 - half, h + half - 1) : ClipPath(p, 0, h, 1 - half, w + half - 1);
    if (run.count == 0)
        return;
    // The strips of consecutive points with one minor coordinate lie side by
    // side and are painted together as one rectangle, majors first to last;
    // every pixel receives the same bytes as strip by strip.
    std::int64_t a = run.a, b = run.b, first = run.a;
    auto paintRun = [&] {
        const std::int64_t lo = std::min(first, a), hi = std::max(first, a) + 1;
        if (p.xMajor)
            ClipFill(pic, lo, b - half + 1, hi, b + half, color);
        else
            ClipFill(pic, b - half + 1, lo, b + half, hi, color);
    };
    WalkRun(
        p, run, [] {}, [&] { a += p.sa; },
        [&] {
            paintRun();
            b += p.sb;
            first = a + p.sa;
        });
    paintRun();
}

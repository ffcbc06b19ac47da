// The pixel path of the straight lines, an integer Bresenham walk, and its
// cut to a box. Kept in a header as templates over the painting steps so
// that the points, walked one by one, as runs of equal steps or in pieces
// side by side, can be observed.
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
#ifndef BXPICBUF_DRAW_LINEWALK_H
#define BXPICBUF_DRAW_LINEWALK_H

#include <algorithm>
#include <cstdint>

namespace bxpicbuf {

// The path in major/minor terms: coordinate a along the major axis, b along
// the minor one, both counted wide.
struct LinePath
{
    bool xMajor;
    std::int64_t a0, b0;  // start point
    std::int64_t da, db;  // |major difference| >= |minor difference| >= 0
    std::int64_t sa, sb;  // +1 or -1
};

inline LinePath MakeLinePath(int x0, int y0, int x1, int y1)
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

inline PathStep StepAt(const LinePath& p, std::int64_t i)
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
inline std::int64_t FirstStepReaching(const LinePath& p, std::int64_t k)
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
inline void StepsInside(std::int64_t c0, std::int64_t s, std::int64_t cmin, std::int64_t cmax, std::int64_t range,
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
inline PathRun ClipPath(const LinePath& p, std::int64_t amin, std::int64_t amax, std::int64_t bmin, std::int64_t bmax)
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

// Walks a run as runs of equal steps, calling emit(a, b, n) for each: n
// points from (a, b) on, each one step further. The step is the same for the
// whole path: along the major axis alone (StraightRuns) when at most every
// second step moves the minor coordinate, else along both axes. Between two
// emitted runs lies one step of the other kind. The points, in the order of
// the runs and of the points within each, are those of WalkRun.
//
// With straight runs every run but the first and the last holds m + 1 or
// m + 2 points, m = da / db - 1, and with diagonal runs j + 1 or j + 2 with j
// fixed by the line: one comparison of the error term decides each run's
// length, and only the first run takes a division.
inline bool StraightRuns(const LinePath& p) { return 2 * p.db <= p.da; }

// A length that every run of the path reaches or passes by one point at the
// most, the first and the last runs excepted, which may be shorter (never
// longer): m + 1, or j + 1 for diagonal runs; the whole cut for a path that
// is one run.
inline std::int64_t LeastRunLength(const LinePath& p)
{
    if (StraightRuns(p))
        return p.db == 0 ? p.da + 1 : p.da / p.db;
    const std::int64_t diagonal = 2 * (p.da - p.db);
    return diagonal == 0 ? p.da + 1 : (4 * p.db - 2 * p.da) / diagonal + 2;
}

// Emits runs from (a, b) on until `left` points are out, the first of j + 1
// points; next(j, b) moves the error term and the minor coordinate b over the
// step between two runs and returns the j of the next run.
template <class Emit, class Next>
void EmitRuns(std::int64_t a, std::int64_t b, std::int64_t left, std::int64_t j, std::int64_t sa, Emit& emit,
              Next next)
{
    for (;;) {
        const std::int64_t n = j + 1;
        if (n >= left) {
            emit(a, b, left);
            return;
        }
        emit(a, b, n);
        left -= n;
        a += sa * n;
        j = next(j, b);
    }
}

template <class Emit> void WalkRunsOfEqualSteps(const LinePath& p, const PathRun& run, Emit emit)
{
    std::int64_t e = run.e;
    if (run.count <= 0)
        return;
    const std::int64_t straight = 2 * p.db;           // added to e by a step along the major axis
    const std::int64_t diagonal = 2 * (p.da - p.db);  // taken from e by a step along both
    if (StraightRuns(p) ? p.db == 0 : diagonal == 0) {
        emit(run.a, run.b, run.count);
        return;
    }
    if (StraightRuns(p)) {
        // Points with e < 0 step straight: the run ends at the first with e >= 0.
        const std::int64_t m = p.da / p.db - 1;
        EmitRuns(run.a, run.b, run.count, e >= 0 ? 0 : (straight - 1 - e) / straight, p.sa, emit,
                 [&](std::int64_t j, std::int64_t& b) {
                     e += straight * j - diagonal;
                     b += p.sb;
                     return m + (e + straight * m < 0 ? 1 : 0);
                 });
        return;
    }
    // Points with e >= 0 step diagonally: the run ends at the first with e < 0,
    // and every run after the first starts with e in [4 db - 2 da, 2 db).
    const std::int64_t jLeast = (2 * straight - 2 * p.da) / diagonal + 1;
    EmitRuns(run.a, run.b, run.count, e >= 0 ? e / diagonal + 1 : 0, p.sa, emit,
             [&](std::int64_t j, std::int64_t& b) {
                 e += straight - diagonal * j;
                 b += p.sb * j;
                 return jLeast + (e >= jLeast * diagonal ? 1 : 0);
             });
}

// Walks a run as K pieces of consecutive points side by side: the first
// point of every piece, then the second of every piece, and so on; piece j
// holds points j L .. j L + L - 1 of the run (L = count / K) and the last
// piece the rest as well, which it walks alone after the others. paint(j, o)
// receives the position o of a point of piece j, moved by majorStep per step
// and by minorStep more on each minor move, from the first point's position
// first. Every point of the run is painted once; only the order differs from
// WalkRun's. Runs shorter than K points are one piece.
template <int K, class Paint>
void WalkPieces(const LinePath& p, const PathRun& run, std::int64_t first, std::int64_t majorStep,
                std::int64_t minorStep, Paint paint)
{
    if (run.count <= 0)
        return;
    const std::int64_t straight = 2 * p.db;
    const std::int64_t diagonal = 2 * (p.db - p.da);
    const std::int64_t pieces = run.count >= K ? K : 1;
    const std::int64_t length = run.count / pieces;
    // The run's first point is step i0 of the path.
    const std::int64_t i0 = (run.a - p.a0) * p.sa;
    const std::int64_t k0 = p.da == 0 ? 0 : StepAt(p, i0).k;
    std::int64_t o[K], e[K];
    for (std::int64_t j = 0; j < pieces; ++j) {
        const std::int64_t i = i0 + j * length;
        const PathStep s = p.da == 0 ? PathStep{0, run.e} : StepAt(p, i);
        o[j] = first + majorStep * (i - i0) + minorStep * (s.k - k0);
        e[j] = s.e;
    }
    auto step = [&](std::int64_t j) {
        const bool minor = e[j] >= 0;
        o[j] += minor ? majorStep + minorStep : majorStep;
        e[j] += minor ? diagonal : straight;
    };
    if (pieces == K) {
        for (std::int64_t n = 0; n < length; ++n)
            for (int j = 0; j < K; ++j) {
                paint(j, o[j]);
                step(j);
            }
    }
    const std::int64_t last = pieces - 1;
    for (std::int64_t n = pieces == K ? length : 0; n < run.count - last * length; ++n) {
        paint(static_cast<int>(last), o[last]);
        step(last);
    }
}

}  // namespace bxpicbuf

#endif  // BXPICBUF_DRAW_LINEWALK_H

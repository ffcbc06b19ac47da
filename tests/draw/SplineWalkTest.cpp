// The spline walk that passes over stretches outside the picture, held
// against the walk that evaluates every step; its cost on hostile segments;
// and the depth of its fixed pending stack.
#include "DrawCanvas.h"
#include "draw/SplineWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using drawtest::Pixel;

namespace {

using Points = std::vector<Pixel>;

struct Segment
{
    CBxPoint<int> p0, p1, p2, p3;
};

std::string Describe(int width, int height, const Segment& s)
{
    return std::to_string(width) + "x" + std::to_string(height) + " (" + std::to_string(s.p0.x) + "," +
           std::to_string(s.p0.y) + ") (" + std::to_string(s.p1.x) + "," + std::to_string(s.p1.y) + ") (" +
           std::to_string(s.p2.x) + "," + std::to_string(s.p2.y) + ") (" + std::to_string(s.p3.x) + "," +
           std::to_string(s.p3.y) + ")";
}

Points Literal(int width, int height, const Segment& s)
{
    Points out;
    bxpicbuf::WalkSplineSegmentLiteral(width, height, s.p0, s.p1, s.p2, s.p3, [&](int x, int y) {
        out.push_back({x, y});
    });
    return out;
}

Points Skipping(int width, int height, const Segment& s)
{
    Points out;
    bxpicbuf::WalkSplineSegment(width, height, s.p0, s.p1, s.p2, s.p3, [&](int x, int y) { out.push_back({x, y}); });
    return out;
}

// About how many steps the literal walk takes: the chain length of 4096
// samples of the curve (saturated pixels, as the walk sees them).
double ChainLength(const Segment& s)
{
    double length = 0;
    bxpicbuf::CurvePoint prev{s.p1.x, s.p1.y, 0.0};
    for (int i = 1; i <= 4096; ++i) {
        const bxpicbuf::CurvePoint pt = bxpicbuf::SplinePixel(s.p0, s.p1, s.p2, s.p3, i / 4096.0);
        length += static_cast<double>(
            std::max(std::llabs(std::int64_t{pt.x} - prev.x), std::llabs(std::int64_t{pt.y} - prev.y)));
        prev = pt;
    }
    return length;
}

// A walk through a curve that counts its evaluations.
struct Counted
{
    long evaluations = 0;  // pixels of a parameter and hull tests
    long painted = 0;
    int depth = 0;
};

Counted CountWalk(int width, int height, const Segment& s)
{
    struct Curve
    {
        bxpicbuf::SplineCurve curve;
        long* evaluations;
        bxpicbuf::CurvePoint At(double t)
        {
            ++*evaluations;
            return curve.At(t);
        }
        bool MissesPicture(double t0, double t1)
        {
            ++*evaluations;
            return curve.MissesPicture(t0, t1);
        }
    };
    Counted n;
    Curve curve{bxpicbuf::SplineCurve(s.p0, s.p1, s.p2, s.p3, width, height), &n.evaluations};
    auto paint = [&](int, int) { ++n.painted; };
    n.depth = bxpicbuf::WalkPixelChain<true>(width, height, {s.p1.x, s.p1.y, 0.0}, {s.p2.x, s.p2.y, 1.0}, curve, paint);
    return n;
}

// The walk step by step as WalkPixelChain describes it, with a pending
// stack that grows as far as the walk needs: the pixels it paints and the
// deepest its stack got.
struct Walked
{
    Points painted;
    int depth = 0;
};

template <class Curve>
Walked ReferenceWalk(int width, int height, const bxpicbuf::CurvePoint& first, const bxpicbuf::CurvePoint& last,
                     const Curve& curve)
{
    const auto same = [](const bxpicbuf::CurvePoint& a, const bxpicbuf::CurvePoint& b) {
        return a.x == b.x && a.y == b.y;
    };
    Walked w;
    const auto visit = [&](const bxpicbuf::CurvePoint& pt) {
        if (pt.x >= 0 && pt.x < width && pt.y >= 0 && pt.y < height)
            w.painted.push_back({pt.x, pt.y});
    };
    std::vector<bxpicbuf::CurvePoint> pending{last};
    bxpicbuf::CurvePoint current = first;
    visit(current);
    w.depth = 1;
    while (!pending.empty()) {
        const bxpicbuf::CurvePoint top = pending.back();
        const bxpicbuf::CurvePoint mid = curve.At((top.t - current.t) * 0.5 + current.t);
        if (same(mid, current) || same(mid, top)) {
            current = top;
            pending.pop_back();
            visit(current);
        } else if (std::llabs(std::int64_t{mid.x} - current.x) <= 1 &&
                   std::llabs(std::int64_t{mid.y} - current.y) <= 1) {
            current = mid;
            visit(current);
        } else {
            pending.push_back(mid);
            w.depth = std::max(w.depth, static_cast<int>(pending.size()));
        }
    }
    return w;
}

// The library's walk of the same chain, with or without passing over
// stretches (the curve says when it misses the picture).
template <bool kSkipOutside, class Curve>
Walked LibraryWalk(int width, int height, const bxpicbuf::CurvePoint& first, const bxpicbuf::CurvePoint& last,
                   Curve curve)
{
    Walked w;
    auto paint = [&](int x, int y) { w.painted.push_back({x, y}); };
    w.depth = bxpicbuf::WalkPixelChain<kSkipOutside>(width, height, first, last, curve, paint);
    return w;
}

// The four segments that took seconds with every step evaluated, in a 40 x 47 picture.
const Segment kHostile[] = {
    {{-48, 48}, {-30, -25}, {-17, 0}, {51, -10000000}},
    {{-48, 48}, {-30, -25}, {-17, 0}, {51, -1000000000}},
    {{-48, 48}, {-30, -25}, {-17, 0}, {51, INT_MIN}},
    {{INT_MIN, INT_MIN}, {0, 0}, {39, 46}, {INT_MAX, INT_MAX}},
};

}  // namespace

// Random segments of several kinds, each walked both ways where the literal
// walk is short enough to run: the same pixels in the same order.
TEST(SplineWalk, PassingOverOutsideStretchesPaintsWhatTheLiteralWalkPaints)
{
    std::mt19937_64 rng(20261225);
    const auto uniform = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    const auto clampInt = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
    };
    const auto around = [&](int lo, int hi, int spread) { return clampInt(uniform(lo - spread, hi + spread)); };
    const auto far = [&](int maxLog) {
        const std::int64_t magnitude = std::int64_t{1} << uniform(0, maxLog);
        return clampInt(uniform(-magnitude, magnitude));
    };
    const int extremes[] = {INT_MIN, INT_MIN + 1, INT_MIN + 7, -1, 0, 1, INT_MAX - 7, INT_MAX - 1, INT_MAX};
    const auto extreme = [&] { return extremes[uniform(0, 8)]; };

    enum Kind
    {
        kNear,
        kFar,
        kReentering,
        kCrossing,
        kGrazing,
        kExtreme,
        kKinds
    };
    const char* const names[kKinds] = {"near", "far", "re-entering", "crossing", "grazing", "extreme"};
    int compared[kKinds] = {};
    constexpr int kPerKind = 300;
    for (int kind = 0; kind < kKinds; ++kind) {
        for (int tries = 0; compared[kind] < kPerKind && tries < 10 * kPerKind; ++tries) {
            const int w = static_cast<int>(uniform(0, 48)), h = static_cast<int>(uniform(0, 48));
            Segment s;
            bool transposed = false;  // the segment drawn across the other axis
            CBxPoint<int>* pts[4] = {&s.p0, &s.p1, &s.p2, &s.p3};
            switch (kind) {
            case kNear:
                for (CBxPoint<int>* p : pts)
                    *p = CBxPoint<int>(around(0, w, 12), around(0, h, 12));
                break;
            case kFar:
                s.p1 = CBxPoint<int>(around(0, w, 30), around(0, h, 30));
                s.p2 = CBxPoint<int>(around(0, w, 30), around(0, h, 30));
                s.p0 = CBxPoint<int>(far(20), far(20));
                s.p3 = CBxPoint<int>(far(20), far(20));
                break;
            case kReentering:  // ends inside, the curve swinging far out between them
                s.p1 = CBxPoint<int>(around(0, std::max(w - 1, 0), 0), around(0, std::max(h - 1, 0), 0));
                s.p2 = CBxPoint<int>(around(0, std::max(w - 1, 0), 0), around(0, std::max(h - 1, 0), 0));
                s.p0 = CBxPoint<int>(around(0, w, 4000), around(0, h, 4000));
                s.p3 = CBxPoint<int>(s.p2.x - (s.p0.x - s.p1.x), s.p2.y - (s.p0.y - s.p1.y));
                break;
            case kCrossing: {  // from far on one side to far on the other
                const int reach = static_cast<int>(uniform(100, 60000));
                s.p1 = CBxPoint<int>(-reach, around(0, h, 20));
                s.p2 = CBxPoint<int>(w + reach, around(0, h, 20));
                s.p0 = CBxPoint<int>(around(0, w, 2 * reach), around(0, h, 2 * reach));
                s.p3 = CBxPoint<int>(around(0, w, 2 * reach), around(0, h, 2 * reach));
                transposed = uniform(0, 1) != 0;
                break;
            }
            case kGrazing: {  // the bulge between two points beside an edge ends near it
                const int edge = static_cast<int>(uniform(0, 1)) ? -1 : w;
                const int side = edge < 0 ? -1 : 1;
                const int y1 = around(0, h, 4), y2 = around(0, h, 4);
                s.p1 = CBxPoint<int>(edge + side * static_cast<int>(uniform(0, 3)), y1);
                s.p2 = CBxPoint<int>(edge + side * static_cast<int>(uniform(0, 3)), y2);
                // The bulge of X is about (P0 + P3 - P1 - P2) / 8 in the middle.
                const int pull = static_cast<int>(uniform(-24, 24));
                s.p0 = CBxPoint<int>(s.p1.x + pull, around(0, h, 10));
                s.p3 = CBxPoint<int>(s.p2.x + pull + static_cast<int>(uniform(-2, 2)), around(0, h, 10));
                transposed = uniform(0, 1) != 0;
                break;
            }
            default:
                for (CBxPoint<int>* p : pts) {
                    const int pick = static_cast<int>(uniform(0, 2));
                    *p =
                        CBxPoint<int>(pick == 0 ? extreme() : around(0, w, 6), pick == 1 ? extreme() : around(0, h, 6));
                }
                break;
            }
            if (transposed)
                for (CBxPoint<int>* p : pts)
                    std::swap(p->x, p->y);
            const int width = transposed ? h : w, height = transposed ? w : h;
            if (ChainLength(s) > 200000)
                continue;
            SCOPED_TRACE(std::string(names[kind]) + " " + Describe(width, height, s));
            const Points literal = Literal(width, height, s);
            ASSERT_EQ(Skipping(width, height, s), literal);
            ++compared[kind];
        }
    }
    // Enough segments of every kind are short enough to compare.
    for (int kind = 0; kind < kKinds; ++kind)
        EXPECT_EQ(compared[kind], kPerKind) << names[kind];
}

// Far points: the walk passes over the excursions, and the curve evaluations
// (pixels of a parameter and hull tests) stay within a small multiple of the
// pixels painted and the depth of the subdivision.
TEST(SplineWalk, EvaluationsFollowThePaintedChainNotTheCoordinates)
{
    for (const Segment& s : kHostile) {
        SCOPED_TRACE(Describe(40, 47, s));
        const Counted n = CountWalk(40, 47, s);
        EXPECT_LE(n.evaluations, 4 * (n.painted + n.depth));
        EXPECT_LE(n.depth, 64);
    }
    // Wholly outside, however far: a handful of evaluations.
    const Segment outside[] = {
        {{INT_MAX, INT_MIN}, {-5, -5}, {-3, -9}, {INT_MAX, INT_MIN}},
        {{INT_MIN, 0}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX}, {INT_MAX, 0}},
        {{-20, 0}, {41, 10}, {41, 30}, {-20, 40}},
        {{1000000000, 5}, {-2, 5}, {-2, 40}, {1000000000, 40}},
    };
    for (const Segment& s : outside) {
        SCOPED_TRACE(Describe(40, 47, s));
        const Counted n = CountWalk(40, 47, s);
        EXPECT_EQ(n.painted, 0);
        EXPECT_LE(n.evaluations, 16);
    }
}

// A curve built to push as deep as the double parameter allows: every binade
// of t has its own pixel, far from its neighbours', so the walk halves
// towards t = 0 until the midpoint rounds onto it.
TEST(SplineWalk, PendingStackStaysWithinItsBound)
{
    struct Binades
    {
        bxpicbuf::CurvePoint At(double t) const { return {t == 0 ? 0 : -10 * std::ilogb(t), 0, t}; }
        bool MissesPicture(double, double) const { return false; }
    };
    struct Case
    {
        bxpicbuf::CurvePoint first, last;
        int expectedDepth;
    };
    const Case cases[] = {
        // The start pixel differs from the curve's pixel at 0, which adds the one repeated record.
        {{-100, 0, 0.0}, {0, 0, 1.0}, bxpicbuf::kSplineHalvings + 2},
        {{0, 0, 0.0}, {0, 0, 1.0}, bxpicbuf::kSplineHalvings + 1},
    };
    for (const Case& c : cases) {
        Binades curve;
        long painted = 0;
        auto paint = [&](int, int) { ++painted; };
        const int depth = bxpicbuf::WalkPixelChain<false>(1000000, 1, c.first, c.last, curve, paint);
        EXPECT_LE(depth, bxpicbuf::kSplineMaxPending);
        EXPECT_EQ(depth, c.expectedDepth);
        EXPECT_GT(painted, 0);
    }
    // Real curves, even at the ends of the int range, stay far shallower.
    for (const Segment& s : kHostile)
        EXPECT_LE(CountWalk(40, 47, s).depth, 64);
}

// A curve that dives as deep as the double parameter allows towards the
// parameter `from`: its pixels lie far apart for each binade of the distance
// from `from`, and for each of the first 16 units of the parameter's grid
// there, so that the chain shows where every midpoint near `from` rounds to.
struct DistanceBinades
{
    double from;
    double unit;  // the spacing of doubles just above `from`

    bxpicbuf::CurvePoint At(double t) const
    {
        const double gap = t - from;
        if (gap <= 0)
            return {0, 0, t};
        if (gap < 16 * unit)
            return {100000 + 3 * static_cast<int>(gap / unit), 0, t};
        return {-10 * std::ilogb(gap), 0, t};
    }
    bool MissesPicture(double, double) const { return false; }
};

// The deepest walks, from parameters at the bottom of the subnormals, across
// the edge of the normal numbers, below a binade's edge and just below 1,
// paint what the step-by-step walk paints, and their pending stack gets as
// deep as its own. From 0 with a start pixel that is not the curve's pixel
// there, the walk reaches kSplineHalvings + 2 records: the end record, one
// for every halving of [0, 1] down to the least subnormal, and the start
// pixel's repeated one. That is the deepest any walk gets (the capacity
// kSplineMaxPending leaves two more records of room: the proof counts a
// repeated record of each end and two strict records that the rounding of
// gaps could add, which no walk combines).
TEST(SplineWalk, DeepestWalksPaintWhatTheStepByStepWalkPaints)
{
    const double least = std::numeric_limits<double>::denorm_min();
    const double minNormal = std::numeric_limits<double>::min();
    struct Case
    {
        double from;
        int firstX;  // the start record's pixel (the curve's at `from` is 0)
        int lastX;   // the end record's pixel, at parameter 1
        int depth;   // the depth expected, or 0 where the reference alone says
    };
    const Case cases[] = {
        {0.0, -100, 50, bxpicbuf::kSplineHalvings + 2},
        {0.0, 0, 50, bxpicbuf::kSplineHalvings + 1},
        {3 * least, 0, 50, 0},
        {minNormal - 5 * least, -100, 50, 0},
        {std::ldexp(1.0, -600) + std::ldexp(1.0, -652), 0, 50, 0},
        {0.5 - 3 * std::ldexp(1.0, -54), 0, 50, 0},
        // The midpoint of the last gap below 1 rounds to 1, whose pixel is
        // not the end record's: the end's repeated record.
        {std::nextafter(1.0, 0.0), 0, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const DistanceBinades curve{c.from, std::nextafter(c.from, 2.0) - c.from};
        const bxpicbuf::CurvePoint first{c.firstX, 0, c.from}, last{c.lastX, 0, 1.0};
        const Walked reference = ReferenceWalk(1000000, 1, first, last, curve);
        ASSERT_LE(reference.depth, bxpicbuf::kSplineMaxPending);
        if (c.depth != 0) {
            EXPECT_EQ(reference.depth, c.depth);
        }
        for (const Walked& walked :
             {LibraryWalk<false>(1000000, 1, first, last, curve), LibraryWalk<true>(1000000, 1, first, last, curve)}) {
            EXPECT_EQ(walked.depth, reference.depth);
            EXPECT_EQ(walked.painted, reference.painted);
        }
    }
}

// Segments whose x coordinate passes above -1.5 into column 0, at its
// maximum, by less than the hull test's margin, and the same mirrored onto
// the right edge and turned onto the y axis: the stretch around the maximum
// may not be passed over, and the one pixel there is painted. P3.x was found
// by bisection so that the maximum lies between -1.5 and -1.5 plus the margin
// 2^-36 (S + 1) (here 0.02 to 0.37 of it above the edge, the maximum near
// either end of the segment); the long runs of y make the walk sample the
// curve finely enough to land on the pixel.
TEST(SplineWalk, ExtremesInsideTheHullMarginAreWalked)
{
    struct Grazing
    {
        int x0, x1, x2, x3;
        int width, y1;
    };
    const Grazing grazing[] = {
        {-2237, -7, -6, 109766, 2, 73},
        {-1400, -8, -6, 35273, 1, 780},
        {-1549, -4, -3, 117185, 2, 420},
        {10842, -4, -3, -374, 3, 282},
    };
    constexpr int kRun = 200000;  // rows from one control point to the next
    for (const Grazing& g : grazing) {
        const int height = g.y1 + kRun + 1000;
        for (int variant = 0; variant < 4; ++variant) {
            const bool mirrored = (variant & 1) != 0, transposed = (variant & 2) != 0;
            int xs[4] = {g.x0, g.x1, g.x2, g.x3};
            const int ys[4] = {g.y1 - kRun, g.y1, g.y1 + kRun, g.y1 + 2 * kRun};
            if (mirrored)  // x <= -1.5 outside on the left is x >= width - 0.5 on the right
                for (int& x : xs)
                    x = g.width - 2 - x;
            CBxPoint<int> p[4];
            for (int i = 0; i < 4; ++i)
                p[i] = transposed ? CBxPoint<int>(ys[i], xs[i]) : CBxPoint<int>(xs[i], ys[i]);
            const Segment s{p[0], p[1], p[2], p[3]};
            const int width = transposed ? height : g.width, h = transposed ? g.width : height;
            SCOPED_TRACE(Describe(width, h, s));
            const Points literal = Literal(width, h, s);
            EXPECT_FALSE(literal.empty());
            EXPECT_EQ(Skipping(width, h, s), literal);
        }
    }
}

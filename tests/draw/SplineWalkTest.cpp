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
    bxpicbuf::WalkSplineSegmentLiteral(width, height, s.p0, s.p1, s.p2, s.p3,
                                       [&](int x, int y) { out.push_back({x, y}); });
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
        length += static_cast<double>(std::max(std::llabs(std::int64_t{pt.x} - prev.x),
                                                std::llabs(std::int64_t{pt.y} - prev.y)));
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
    n.depth = bxpicbuf::WalkPixelChain<true>(width, height, {s.p1.x, s.p1.y, 0.0}, {s.p2.x, s.p2.y, 1.0}, curve,
                                             paint);
    return n;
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
    const auto clampInt = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
    const auto around = [&](int lo, int hi, int spread) { return clampInt(uniform(lo - spread, hi + spread)); };
    const auto far = [&](int maxLog) {
        const std::int64_t magnitude = std::int64_t{1} << uniform(0, maxLog);
        return clampInt(uniform(-magnitude, magnitude));
    };
    const int extremes[] = {INT_MIN, INT_MIN + 1, INT_MIN + 7, -1, 0, 1, INT_MAX - 7, INT_MAX - 1, INT_MAX};
    const auto extreme = [&] { return extremes[uniform(0, 8)]; };

    enum Kind { kNear, kFar, kReentering, kCrossing, kGrazing, kExtreme, kKinds };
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
                    *p = CBxPoint<int>(pick == 0 ? extreme() : around(0, w, 6), pick == 1 ? extreme() : around(0, h, 6));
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

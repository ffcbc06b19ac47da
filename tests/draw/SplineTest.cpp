#include "DrawCanvas.h"
#include "TestHeap.h"
#include "draw/SplineWalk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

using drawtest::Canvas;
using drawtest::Pixel;
using drawtest::PixelSet;

// Global allocation in this test program goes through here, so that a test
// can make the next allocations fail and count what stays allocated.
namespace {
long g_allocationsLeft = -1;  // -1: never fail
long g_liveAllocations = 0;
}  // namespace

void* operator new(std::size_t n)
{
    if (g_allocationsLeft == 0)
        throw std::bad_alloc();
    if (g_allocationsLeft > 0)
        --g_allocationsLeft;
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    ++g_liveAllocations;
    return p;
}

void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    --g_liveAllocations;
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

const CBxColor kColor(10, 200, 30);

using Points = std::vector<Pixel>;

// The chain's pixels inside a width x height picture, in painting order.
Points Chain(int width, int height, CBxPoint<int> p0, CBxPoint<int> p1, CBxPoint<int> p2, CBxPoint<int> p3)
{
    Points out;
    bxpicbuf::WalkSplineSegment(width, height, p0, p1, p2, p3, [&](int x, int y) { out.push_back({x, y}); });
    return out;
}

}  // namespace

TEST(SplineSegment, PaintsThePixelChainInOrder)
{
    struct Case
    {
        CBxPoint<int> p0, p1, p2, p3;
        Points expected;
    };
    Points straight;
    for (int x = 10; x <= 20; ++x)
        straight.push_back({x, 10});
    const Case cases[] = {
        {{0, 10}, {10, 10}, {20, 10}, {30, 10}, straight},
        {{10, 10}, {10, 10}, {20, 10}, {20, 10}, straight},
        {{0, 0},
         {10, 10},
         {20, 10},
         {30, 0},
         {{10, 10}, {11, 11}, {12, 11}, {13, 11}, {14, 11}, {15, 11}, {16, 11}, {17, 11}, {18, 11}, {19, 11}, {19, 10},
          {20, 10}}},
        {{7, 7}, {7, 7}, {7, 7}, {7, 7}, {{7, 7}, {7, 7}}},
        {{-20, 5}, {-3, 5}, {3, 5}, {20, 5}, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
        {{-20, -20}, {-10, -10}, {-5, -2}, {0, 0}, {}},
        {{40, 0}, {31, 3}, {45, 3}, {50, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1.x << "," << c.p1.y << " -> " << c.p2.x << "," << c.p2.y);
        EXPECT_EQ(Chain(30, 20, c.p0, c.p1, c.p2, c.p3), c.expected);

        // The picture receives exactly those pixels, in the largest colour byte.
        Canvas canvas(30, 20, 1);
        CBxPicBufAPI::DrawSplineSegment(canvas.pic, c.p0, c.p1, c.p2, c.p3, kColor);
        EXPECT_EQ(canvas.Painted(), PixelSet(c.expected.begin(), c.expected.end()));
        for (const Pixel& p : c.expected)
            EXPECT_EQ(*canvas.At(p.first, p.second), 200);
        EXPECT_TRUE(canvas.MarginUntouched());
    }
}

TEST(SplineSegment, PicturesOtherThanOneBytePixelsAreLeftUnchanged)
{
    for (int comp : {3, 2}) {
        Canvas canvas(30, 20, comp);
        const auto before = canvas.Block();
        CBxPicBufAPI::DrawSplineSegment(canvas.pic, {0, 10}, {10, 10}, {20, 10}, {30, 10}, kColor);
        EXPECT_EQ(canvas.Block(), before);
    }
    Canvas deep(30, 20, 1);
    deep.pic.nBpc = 16;
    const auto before = deep.Block();
    CBxPicBufAPI::DrawSplineSegment(deep.pic, {0, 10}, {10, 10}, {20, 10}, {30, 10}, kColor);
    EXPECT_EQ(deep.Block(), before);
}

TEST(SplineSegment, CurveCoordinatesConvertForEveryDouble)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double v;
        int expected;
    };
    const Case cases[] = {
        {-0.7, 0},           {3.99, 3},          {-3.99, -3},         {2147483647.9, INT_MAX},
        {2147483648.0, INT_MAX}, {1e300, INT_MAX}, {inf, INT_MAX},     {-2147483648.9, INT_MIN},
        {-2147483649.0, INT_MIN}, {-inf, INT_MIN}, {nan, 0},          {-2147483647.5, -2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bxpicbuf::TruncToIntSaturated(c.v), c.expected) << c.v;
}

// Control points at the ends of the int range put parts of the curve beyond
// it; those pixels saturate, and the walk stays short and defined.
TEST(SplineSegment, ExtremeControlPointsStayDefined)
{
    struct Case
    {
        CBxPoint<int> p0, p1, p2, p3;
    };
    const Case cases[] = {
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}},
        {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}},
        {{INT_MAX - 5, 3}, {INT_MAX - 2, 2}, {INT_MAX, 4}, {INT_MAX, 9}},
        {{INT_MIN, 3}, {INT_MIN + 1, 2}, {INT_MIN + 2, 4}, {INT_MIN + 4, 9}},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8, 1);
        CBxPicBufAPI::DrawSplineSegment(canvas.pic, c.p0, c.p1, c.p2, c.p3, kColor);
        EXPECT_TRUE(canvas.Painted().empty());
        EXPECT_TRUE(canvas.MarginUntouched());
    }
    // The chain's first and last pixels are the end control points even when
    // the curve between them lies beyond the int range.
    const Points chain = Chain(INT_MAX, INT_MAX, {INT_MIN, 0}, {INT_MAX - 1, 0}, {INT_MAX - 1, 1}, {INT_MIN, 1});
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain.front(), Pixel(INT_MAX - 1, 0));
    EXPECT_EQ(chain.back(), Pixel(INT_MAX - 1, 1));
}

// The pending stack is fixed storage: with every allocation failing, both
// the C++ allocator of this program and the library's heap, the call
// returns normally and paints what it paints with allocation working.
TEST(SplineSegment, NeedsNoAllocation)
{
    struct Case
    {
        CBxPoint<int> p0, p1, p2, p3;
    };
    const Case cases[] = {
        {{0, 0}, {2, 2}, {60, 30}, {70, 0}},                   // a deep stack
        {{INT_MIN, 0}, {5, 5}, {30, 30}, {INT_MAX, 0}},        // far excursions, skipped
        {{INT_MIN, INT_MIN}, {0, 0}, {39, 46}, {INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        Canvas expected(80, 40, 1);
        CBxPicBufAPI::DrawSplineSegment(expected.pic, c.p0, c.p1, c.p2, c.p3, kColor);
        ASSERT_FALSE(expected.Painted().empty());

        bxpicbuf::testheap::Scope heap;
        Canvas canvas(80, 40, 1);
        const long live = g_liveAllocations;
        const long requests = bxpicbuf::testheap::Requests();
        g_allocationsLeft = 0;
        bxpicbuf::testheap::FailAfter(0);
        bool thrown = false;
        try {
            CBxPicBufAPI::DrawSplineSegment(canvas.pic, c.p0, c.p1, c.p2, c.p3, kColor);
        } catch (...) {
            thrown = true;
        }
        g_allocationsLeft = -1;
        bxpicbuf::testheap::Reset();
        EXPECT_FALSE(thrown);
        EXPECT_EQ(g_liveAllocations, live);
        EXPECT_EQ(bxpicbuf::testheap::Requests(), requests);
        EXPECT_EQ(canvas.Block(), expected.Block());
    }
}

// The similarity map: construction, both point mappings and their rounding.
#include "BxPicBufAPI.h"
#include "ResampleTestPictures.h"
#include "resample/ResampleCommon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using bxpicbuf::resampletest::Bits;
using bxpicbuf::resampletest::MakeMap;

namespace {

// Checks how a map is built from two anchors, an angle and a scale, and how it carries destination
// pixels to source positions and back. Maps come from the constructors, from Compute or from
// MakeMap, which sets the four fields directly and so also reaches degenerate maps. This helper
// compares fields as bit patterns, so 0.0 and -0.0 differ. The way to the source yields doubles;
// the way back yields ints by adding one half and truncating, with out-of-range results clamped
// and NaN giving 0.
void ExpectSameBits(const CBxPicMap& a, const CBxPicMap& b)
{
    EXPECT_EQ(Bits(a.dX0), Bits(b.dX0));
    EXPECT_EQ(Bits(a.dY0), Bits(b.dY0));
    EXPECT_EQ(Bits(a.dCos), Bits(b.dCos));
    EXPECT_EQ(Bits(a.dSin), Bits(b.dSin));
}

TEST(PicMap, DefaultIsTheIdentityOnPixelCentres)
{
    const CBxPicMap m;
    ExpectSameBits(m, MakeMap(0.5, 0.5, 1.0, 0.0));
    double x = 0, y = 0;
    m.MapPointDstToSrc(&x, &y, 3, 4);
    EXPECT_EQ(x, 3.5);
    EXPECT_EQ(y, 4.5);
    int i = 0, j = 0;
    m.MapPointSrcToDst(&i, &j, 3.5, 4.5);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, 4);
}

TEST(PicMap, ComputeGivesTheWorkedFields)
{
    CBxPicMap m;
    m.Compute(0, 0, 0.5, 0.5, 0, 1);
    ExpectSameBits(m, CBxPicMap());

    m.Compute(0, 0, 0, 0, 90, 1);
    EXPECT_EQ(m.dSin, 1.0);
    // Pi / 2 has no exact double, so the cosine of 90 degrees keeps a tiny remainder. The map must
    // carry it as it is, not rounded to 0.
    EXPECT_NE(m.dCos, 0.0);
    EXPECT_NEAR(m.dCos, 6.1e-17, 0.1e-17);

    m.Compute(0, 0, 0, 0, 0, 2);
    // The steps are divided by the scale: at scale 2 one destination pixel advances half a source
    // pixel.
    EXPECT_EQ(m.dCos, 0.5);
    EXPECT_EQ(m.dSin, 0.0);

    const int w = 7, h = 4;
    m.Compute((w - 1) / 2.0, (h - 1) / 2.0, w / 2.0, h / 2.0, 180, 1);
    EXPECT_EQ(m.dCos, -1.0);
    EXPECT_NE(m.dSin, 0.0);
    EXPECT_LT(std::fabs(m.dSin), 1e-15);
    // The start is the source anchor less the turned destination anchor: 3.5 + 3 = 6.5 across and
    // 2 + 1.5 = 3.5 down. The remainder in dSin makes a tolerance necessary.
    EXPECT_NEAR(m.dX0, w - 0.5, 1e-14);
    EXPECT_NEAR(m.dY0, h - 0.5, 1e-14);
}

TEST(PicMap, ConstructorsAndAssignmentCopyAllFields)
{
    CBxPicMap computed;
    computed.Compute(3.25, -7.5, 11.0, 2.75, 33.0, 1.7);
    const CBxPicMap constructed(3.25, -7.5, 11.0, 2.75, 33.0, 1.7);
    ExpectSameBits(constructed, computed);

    const CBxPicMap copy(constructed);
    ExpectSameBits(copy, computed);
    CBxPicMap assigned;
    // Using the assignment as an expression shows that it returns the assigned object itself.
    CBxPicMap& ref = (assigned = constructed);
    EXPECT_EQ(&ref, &assigned);
    ExpectSameBits(assigned, computed);
}

TEST(PicMap, DestinationAnchorMapsToSourceAnchor)
{
    // Exact arithmetic: angle 0 and a power-of-two scale.
    const CBxPicMap exact(4, 6, 10.5, -3.25, 0, 0.5);
    // Scale 0.5 gives a step of 2 and a start of 10.5 - 4 * 2 = 2.5, all exact in binary, so
    // equality can be demanded.
    double x = 0, y = 0;
    exact.MapPointDstToSrc(&x, &y, 4, 6);
    EXPECT_EQ(x, 10.5);
    EXPECT_EQ(y, -3.25);

    const CBxPicMap turned(12, 5, 30.5, 17.25, 37.0, 1.3);
    turned.MapPointDstToSrc(&x, &y, 12, 5);
    EXPECT_NEAR(x, 30.5, 1e-12);
    EXPECT_NEAR(y, 17.25, 1e-12);
    int i = 0, j = 0;
    // The ints can be compared exactly, since the added half absorbs rounding errors: a value just
    // below 12 becomes nearly 12.5 and truncates to 12.
    turned.MapPointSrcToDst(&i, &j, 30.5, 17.25);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(j, 5);
}

TEST(PicMap, NullOutputsAreSkipped)
{
    const CBxPicMap m(0, 0, 0, 0, 30, 1);
    // The mapped point is about (0.23, 3.6), so a coordinate still at -1 would show that a null
    // partner had suppressed its write.
    double x = -1, y = -1;
    m.MapPointDstToSrc(nullptr, &y, 2, 3);
    m.MapPointDstToSrc(&x, nullptr, 2, 3);
    double ex = 0, ey = 0;
    m.MapPointDstToSrc(&ex, &ey, 2, 3);
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
    m.MapPointDstToSrc(nullptr, nullptr, 2, 3);

    int i = -9, j = -9;
    m.MapPointSrcToDst(nullptr, &j, ex, ey);
    m.MapPointSrcToDst(&i, nullptr, ex, ey);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(j, 3);
    m.MapPointSrcToDst(nullptr, nullptr, ex, ey);
}

TEST(PicMap, SourceToDestinationTruncatesAfterAddingOneHalf)
{
    // With the identity map the exact destination coordinate is the source
    // coordinate minus 0.5.
    struct Case
    {
        double exact;
        int expected;
    };
    // Truncation goes toward zero, not down: -0.7 + 0.5 = -0.2 gives 0, and -1 is first reached at
    // -1.5 + 0.5 = -1.
    const Case cases[] = {{2.5, 3}, {2.49, 2}, {0.0, 0}, {-0.5, 0}, {-0.7, 0}, {-1.2, 0}, {-1.5, -1}, {-1.7, -1}};
    const CBxPicMap m;
    for (const Case& c : cases) {
        int i = 99, j = 99;
        m.MapPointSrcToDst(&i, &j, c.exact + 0.5, c.exact + 0.5);
        EXPECT_EQ(i, c.expected) << c.exact;
        EXPECT_EQ(j, c.expected) << c.exact;
    }
}

TEST(PicMap, SourceToDestinationIsDefinedForDegenerateMapsAndFarPoints)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        CBxPicMap map;
        double x, y;
        int ex, ey;
    };
    // The last two rows straddle the int range. 2147483646.6 + 0.5 still truncates to INT_MAX by
    // itself, while 2147483647.6 + 0.5 = 2147483648.1 has to be clamped; the negative values do
    // the same at INT_MIN.
    const Case cases[] = {
        {MakeMap(0, 0, 0, 0), 5, 5, 0, 0},  // both steps 0: 0 / 0
        {MakeMap(0, 0, 1, 0), 1e300, -1e300, INT_MAX, INT_MIN},
        {MakeMap(0, 0, 1, 0), inf, -inf, 0, 0},  // inf * 0 in the sums
        {MakeMap(0, 0, 1, 0), nan, 3.0, 0, 0},   // NaN reaches both sums
        {MakeMap(0, 0, 1e-300, 0), 1, -1, INT_MAX, INT_MIN},
        {MakeMap(0, 0, 1, 0), 2147483646.6, -2147483648.6, INT_MAX, INT_MIN},
        {MakeMap(0, 0, 1, 0), 2147483647.6, -2147483649.6, INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) {
        int i = 7, j = 7;
        c.map.MapPointSrcToDst(&i, &j, c.x, c.y);
        EXPECT_EQ(i, c.ex) << c.x;
        EXPECT_EQ(j, c.ey) << c.y;
    }
}

TEST(PicMap, SaturatingTruncationCoversTheWholeDoubleRange)
{
    struct Case
    {
        double v;
        int expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A plain cast from double to int is undefined for NaN and for values whose truncation does
    // not fit. 2147483647.99 still fits, 2147483648.0 is the first that does not; below,
    // -2147483648.99 fits and -2147483649.0 does not.
    const Case cases[] = {{0.9, 0},
                          {-0.9, 0},
                          {2147483647.0, INT_MAX},
                          {2147483647.99, INT_MAX},
                          {2147483648.0, INT_MAX},
                          {-2147483648.0, INT_MIN},
                          {-2147483648.99, INT_MIN},
                          {-2147483649.0, INT_MIN},
                          {1e300, INT_MAX},
                          {-inf, INT_MIN},
                          {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(bxpicbuf::TruncToIntSaturated(c.v), c.expected) << c.v;
}

}  // namespace

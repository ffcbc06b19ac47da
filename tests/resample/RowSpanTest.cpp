// Row-span clipping: which columns of one destination row have a valid
// source position, for every kind of row line.
#include "ResampleTestPictures.h"
#include "resample/RowSpan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

using bxpicbuf::RowSpan;
using bxpicbuf::RowSpanClipper;

namespace {

// Checks how RowSpanClipper turns the start of one destination row into a whole row, a span
// [first, end) or nothing. A clipper is built once from margin, source size, steps and destination
// width; Clip then takes the row start (xr, yr), and column k lies at (k * dCos + xr, k * dSin +
// yr). A coordinate is valid from the margin up to, but not including, the size less the margin.
// Fixed rows have known answers, while random rows are compared with ValidRun, which asks the
// clipper's own Valid column by column.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Columns 0..wd-1 whose product-form position is valid, as [first, end);
// false when they do not form one run.
bool ValidRun(const RowSpanClipper& c, double dCos, double dSin, int wd, double xr, double yr, int& first, int& end)
{
    // Both stay 0 when no column is valid, so first == end stands for an empty run.
    first = end = 0;
    bool seen = false, closed = false;
    for (int k = 0; k < wd; ++k) {
        // Multiplying by k, instead of adding the step repeatedly, keeps rounding errors from
        // building up along the row.
        const bool v = c.Valid(k * dCos + xr, k * dSin + yr);
        // A valid column after a gap would make two runs, which one [first, end) pair cannot
        // express.
        if (v && closed)
            return false;
        if (v && !seen) {
            seen = true;
            first = k;
        }
        if (v)
            end = k + 1;
        if (!v && seen)
            closed = true;
    }
    return true;
}

// One worked case: margin to wd go to the constructor, xr and yr to Clip, and the rest is the
// expected outcome.
struct Row
{
    const char* what;
    double margin;
    int w, h;
    double dCos, dSin;
    int wd;
    double xr, yr;
    RowSpan::Kind kind;
    int first, end;  // for kSpan
};

TEST(RowSpan, WorkedRows)
{
    const double m0 = bxpicbuf::kMarginNearest, m1 = bxpicbuf::kMarginBilinear, m2 = bxpicbuf::kMarginBicubic;
    // Two rows traced: the mirror row has x = 5.5 - k, so columns 2 to 5 read 3.5 down to 0.5 and
    // the span is [2, 6). The entering diagonal reads (0.5, 2.5) at column 2 and (1.5, 3.5) at
    // column 3, then leaves at y = 4.5, giving [2, 4).
    const Row rows[] = {
        {"identity, nearest: every column", m0, 5, 5, 1, 0, 5, 0.5, 2.5, RowSpan::kWholeRow, 0, 5},
        {"identity, bilinear: outer columns cut", m1, 5, 5, 1, 0, 5, 0.5, 2.5, RowSpan::kSpan, 1, 4},
        {"identity, bilinear, top row", m1, 5, 5, 1, 0, 5, 0.5, 0.5, RowSpan::kNothing, 0, 0},
        {"identity, bicubic: two columns cut each side", m2, 8, 8, 1, 0, 8, 0.5, 3.5, RowSpan::kSpan, 2, 6},
        {"destination wider than source", m0, 3, 3, 1, 0, 6, 0.5, 1.5, RowSpan::kSpan, 0, 3},
        {"shifted by half a pixel left", m0, 4, 4, 1, 0, 4, -0.5, 1.5, RowSpan::kSpan, 1, 4},
        {"mirror row", m0, 4, 4, -1, 0, 6, 5.5, 1.5, RowSpan::kSpan, 2, 6},
        {"row beside the source", m0, 4, 4, 1, 0, 4, 0.5, 4.5, RowSpan::kNothing, 0, 0},
        {"row entirely left of the source", m0, 4, 4, 1, 0, 4, -9.5, 1.5, RowSpan::kNothing, 0, 0},
        {"both steps 0, valid", m0, 4, 4, 0, 0, 7, 1.5, 1.5, RowSpan::kWholeRow, 0, 7},
        {"both steps 0, invalid", m0, 4, 4, 0, 0, 7, 4.5, 1.5, RowSpan::kNothing, 0, 0},
        {"dCos 0, row runs down through y", m0, 4, 4, 0, 1, 8, 1.5, -2.5, RowSpan::kSpan, 3, 7},
        {"dCos 0, x invalid", m0, 4, 4, 0, 1, 8, -1.5, -2.5, RowSpan::kNothing, 0, 0},
        {"diagonal entering across x then leaving across y", m0, 4, 4, 1, 1, 8, -1.5, 0.5, RowSpan::kSpan, 2, 4},
        {"diagonal passing beside a corner", m0, 4, 4, 1, -1, 8, 0.5, -0.5, RowSpan::kNothing, 0, 0},
        {"NaN start", m0, 4, 4, 1, 0, 4, kNaN, 1.5, RowSpan::kNothing, 0, 0},
        {"NaN dCos counts as a negative step", m0, 4, 4, kNaN, 0, 4, 1.5, 1.5, RowSpan::kNothing, 0, 0},
        {"infinite step from a valid start", m0, 4, 4, kInf, 0, 4, 1.5, 1.5, RowSpan::kNothing, 0, 0},
        {"empty destination row", m0, 4, 4, 1, 0, 0, 0.5, 1.5, RowSpan::kNothing, 0, 0},
        {"one-column destination, valid", m0, 4, 4, 1, 0, 1, 0.5, 1.5, RowSpan::kWholeRow, 0, 1},
        {"one-column destination, invalid", m0, 4, 4, 1, 0, 1, 4.5, 1.5, RowSpan::kNothing, 0, 0},
        {"tiny step: quotients beyond the int range", m0, 4, 4, 1e-300, 0, 9, 4.5, 1.5, RowSpan::kNothing, 0, 0},
    };
    for (const Row& r : rows) {
        const RowSpanClipper c(r.margin, r.w, r.h, r.dCos, r.dSin, r.wd);
        const RowSpan s = c.Clip(r.xr, r.yr);
        EXPECT_EQ(s.kind, r.kind) << r.what;
        // The columns are compared for spans alone; for the other two kinds the kind itself is the
        // whole answer.
        if (s.kind == RowSpan::kSpan && r.kind == RowSpan::kSpan) {
            EXPECT_EQ(s.first, r.first) << r.what;
            EXPECT_EQ(s.end, r.end) << r.what;
        }
    }
}

TEST(RowSpan, MarginIsInsideAndLimitIsOutside)
{
    // Column 3 lands exactly on the limit W - m, column 0 exactly on m.
    for (double m : {bxpicbuf::kMarginNearest, bxpicbuf::kMarginBilinear, bxpicbuf::kMarginBicubic}) {
        const int w = 9;
        const double xl = w - m;
        const double step = (xl - m) / 3.0;
        // The test needs column 3 to land on the limit to the last bit. Should rounding miss it
        // for some margin, this stops the test before it draws a conclusion from the wrong
        // position.
        ASSERT_EQ(3.0 * step + m, xl);
        const RowSpanClipper c(m, w, w, step, 0, 6);
        const RowSpan s = c.Clip(m, 4.5);
        ASSERT_EQ(s.kind, RowSpan::kSpan) << m;
        EXPECT_EQ(s.first, 0) << m;
        EXPECT_EQ(s.end, 3) << m;

        // Mirrored: column 0 on the limit is out, column 3 on the margin is in.
        const RowSpanClipper back(m, w, w, -step, 0, 6);
        // The columns now run xl, xl - step, xl - 2 * step, m. Column 4 would lie one step below
        // the margin, so the span ends there.
        const RowSpan t = back.Clip(xl, 4.5);
        ASSERT_EQ(t.kind, RowSpan::kSpan) << m;
        EXPECT_EQ(t.first, 1) << m;
        EXPECT_EQ(t.end, 4) << m;
    }
}

TEST(RowSpan, NinetyDegreeRowsAreClippedByYAlone)
{
    const CBxPicMap map(0, 0, 0, 0, 90, 1);  // dCos about 6.1e-17, dSin 1
    ASSERT_NE(map.dCos, 0.0);
    const RowSpanClipper c(bxpicbuf::kMarginNearest, 10, 10, map.dCos, map.dSin, 20);
    // Here y = k - 4.5, so column 5 is the first inside at 0.5, and column 15 is the first outside
    // at 10.5. Over the 20 columns x moves by only about 1e-15.
    const RowSpan s = c.Clip(3.5, -4.5);
    ASSERT_EQ(s.kind, RowSpan::kSpan);
    EXPECT_EQ(s.first, 5);
    EXPECT_EQ(s.end, 15);
}

TEST(RowSpan, SpanIsExactlyTheRunOfValidColumns)
{
    // Random rows through small and large sources: whole row, span or nothing
    // must name exactly the columns whose position is valid.
    std::mt19937 rng(20261222);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586), scale(0.2, 5.0), off(-40.0, 80.0);
    const double margins[] = {bxpicbuf::kMarginNearest, bxpicbuf::kMarginBilinear, bxpicbuf::kMarginBicubic};
    // Counted so that the test can prove at its end that each branch was really exercised.
    int wholeRows = 0, spans = 0, nothings = 0;
    for (int n = 0; n < 20000; ++n) {
        const double a = angle(rng), sc = scale(rng);
        double dCos = std::cos(a) / sc, dSin = std::sin(a) / sc;
        // Random angles practically never give a step of exactly 0, so one row in ten gets dSin 0
        // and another gets dCos 0. As 3 and 10 share no factor, both kinds meet all three margins.
        if (n % 10 == 0)
            dSin = 0;
        if (n % 10 == 1)
            dCos = 0;
        const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
        // The width may be 0, which has to come out as no valid column.
        const int wd = static_cast<int>(rng() % 60);
        const double m = margins[n % 3];
        const double xr = off(rng), yr = off(rng);
        const RowSpanClipper c(m, w, h, dCos, dSin, wd);
        int first = 0, end = 0;
        ASSERT_TRUE(ValidRun(c, dCos, dSin, wd, xr, yr, first, end));
        const RowSpan s = c.Clip(xr, yr);
        if (s.kind == RowSpan::kWholeRow) {
            ++wholeRows;
            EXPECT_EQ(first, 0) << n;
            EXPECT_EQ(end, wd) << n;
        } else if (s.kind == RowSpan::kSpan && s.first < s.end) {
            ++spans;
            EXPECT_EQ(s.first, first) << n;
            EXPECT_EQ(s.end, end) << n;
        } else {
            // Takes kNothing and also a kSpan whose first is not below its end; either way
            // ValidRun must have found no column.
            ++nothings;
            EXPECT_EQ(first, end) << n;
        }
    }
    // The draw reaches all three outcomes.
    EXPECT_GT(wholeRows, 100);
    EXPECT_GT(spans, 500);
    EXPECT_GT(nothings, 1000);
}

TEST(RowSpan, OutcomeStaysInsideTheRowForAnyValues)
{
    // Holds signed zeros, tiny and huge steps, infinities, NaN and values at or beyond the int
    // range, so quotients of them need not fit an int.
    const double pool[] = {0.0,   -0.0, 1.0,          -1.0,          0.5,          1e-300, -1e-300, 1e300, -1e300, kInf,
                           -kInf, kNaN, 2147483647.0, -2147483648.0, 4294967296.0, 1e17,   3.3e-10, 0.01,  2.99};
    std::mt19937 rng(7);
    const int widths[] = {0, 1, 2, 5, 1000, INT_MAX};
    for (int n = 0; n < 20000; ++n) {
        const auto pick = [&] { return pool[rng() % (sizeof pool / sizeof pool[0])]; };
        const int wd = widths[rng() % 6];
        // The order in which the arguments are evaluated is left to the compiler, so the same seed
        // may place the picks differently. The check below does not depend on which value goes
        // where.
        const RowSpanClipper c(bxpicbuf::kMarginBilinear, 1 + static_cast<int>(rng() % 8), 3, pick(), pick(), wd);
        const RowSpan s = c.Clip(pick(), pick());
        // Just the bounds are checked, since scanning a row of INT_MAX columns would take too
        // long. An empty span with first at or above end is accepted here.
        if (s.kind == RowSpan::kSpan) {
            EXPECT_GE(s.first, 0);
            EXPECT_LE(s.end, wd);
        }
    }
}

}  // namespace

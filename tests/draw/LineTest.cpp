/*
 * Draws thin and wide lines through the two DrawLine overloads into small canvases and compares
 * the set of painted pixels with an expected set. Short lines have their pixels written out by
 * hand, while random and extreme ones are checked against a plain reference walk. The Draw helper
 * picks the overload and a matching pixel size from an optional width, so the tests share one
 * entry point. Most tests also require the canvas margin to stay untouched, which catches writes
 * outside the picture.
 */
#include "DrawCanvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

using drawtest::Box;
using drawtest::Canvas;
using drawtest::Pixel;
using drawtest::PixelSet;
using drawtest::ReferenceLinePixels;

namespace {

const CBxColor kColor(10, 200, 30);

// An empty width selects the overload without a width argument. It is distinct from width 0, which
// goes to the wide overload and paints nothing.
constexpr std::optional<int> kThin;

// Draws a thin line (kThin) or a wide line into a fresh canvas.
Canvas Draw(int width, int height, int x0, int y0, int x1, int y1, std::optional<int> lineWidth)
{
    // The pixel size has to follow the overload: one byte for thin lines, three for wide ones.
    // With the sizes swapped, DrawLine leaves the picture unchanged, as LineDrawing checks below.
    Canvas canvas(width, height, lineWidth ? 3 : 1);
    if (lineWidth)
        CBxPicBufAPI::DrawLine(canvas.pic, x0, y0, x1, y1, *lineWidth, kColor);
    else
        CBxPicBufAPI::DrawLine(canvas.pic, x0, y0, x1, y1, kColor);
    return canvas;
}

}  // namespace

// The direction matters because a tie is resolved towards the end point. From (0,0) to (4,2) the
// exact y at x = 3 is 1.5 and the walk paints y = 2; from (4,2) back to (0,0) it paints y = 1
// there. Swapping the end points inside DrawLine would therefore break the second case.
TEST(ThinLine, PaintsTheBresenhamPathFromTheFirstEndPoint)
{
    struct Case
    {
        int x0, y0, x1, y1;
        PixelSet expected;
    };
    // Both end points are painted, and equal end points give one pixel. Pixels outside are dropped
    // without shifting the rest: (-3,1) to (3,1) keeps x = 0 to 3. In the last case x = 12 is the
    // first column past a picture 12 wide.
    const Case cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {2, 5, 2, 5, {{2, 5}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {-3, 1, 3, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {1, 0, 3, 6, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 5}, {3, 6}}},
        {3, 6, 1, 0, {{3, 6}, {3, 5}, {2, 4}, {2, 3}, {2, 2}, {1, 1}, {1, 0}}},
        {-1, -1, -5, 3, {}},
        {12, 0, 12, 5, {}},
    };
    for (const Case& c : cases) {
        Canvas canvas = Draw(12, 8, c.x0, c.y0, c.x1, c.y1, kThin);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        EXPECT_EQ(canvas.Painted(), c.expected);
        EXPECT_TRUE(canvas.MarginUntouched());
    }
}

TEST(ThinLine, WritesTheLargestColorByte)
{
    // The color is (10, 200, 30), so the single byte of each pixel must hold 200, the largest of
    // the three.
    Canvas canvas = Draw(6, 3, 0, 1, 5, 1, kThin);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(*canvas.At(x, 1), 200);
}

// A strip reaches width - 1 pixels to either side of the path, so width 2 covers three rows and
// width 3 covers five. It runs vertically for a mostly horizontal line and horizontally for a
// mostly vertical one, and it does not lengthen the line at its ends.
TEST(WideLine, PaintsCrossStripsAcrossTheMajorAxis)
{
    struct Case
    {
        int x0, y0, x1, y1, width;
        PixelSet expected;
    };
    // Box excludes its right and bottom edges: Box(2, 4, 7, 7) is x = 2 to 6, y = 4 to 6. At width
    // 4 the reach is 3, so a line at y = -3 just touches row 0 and one at y = -4 misses the
    // picture. A single point counts as horizontal and gets a vertical strip.
    const Case cases[] = {
        {2, 5, 6, 5, 2, Box(2, 4, 7, 7)},
        {2, 5, 6, 5, 3, Box(2, 3, 7, 8)},
        {5, 2, 5, 6, 2, Box(4, 2, 7, 7)},
        {2, 5, 6, 5, 0, {}},
        {2, 5, 6, 5, -2, {}},
        {2, 5, 6, 5, INT_MIN, {}},
        {0, 0, 9, 0, 3, Box(0, 0, 10, 3)},
        {0, 2, 0, 8, 2, Box(0, 2, 2, 9)},
        {-4, -4, 14, -4, 4, {}},
        {-4, -3, 14, -3, 4, Box(0, 0, 12, 1)},
        {1, 1, 1, 1, 2, {{1, 0}, {1, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        Canvas canvas = Draw(12, 10, c.x0, c.y0, c.x1, c.y1, c.width);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " w " << c.width);
        EXPECT_EQ(canvas.Painted(), c.expected);
        EXPECT_TRUE(canvas.MarginUntouched());
    }
}

// With width 1 the strip reaches 0 pixels sideways, so the wide overload must paint the same path
// as the thin one.
TEST(WideLine, WidthOnePaintsThePathInThreeBytePixels)
{
    Canvas canvas = Draw(6, 4, 0, 0, 4, 2, 1);
    const PixelSet path{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
    EXPECT_EQ(canvas.Painted(), path);
    for (const Pixel& p : path) {
        const unsigned char* px = canvas.At(p.first, p.second);
        // Bytes are stored blue, green, red, the reverse of the constructor order (10, 200, 30).
        EXPECT_EQ(px[0], 30);
        EXPECT_EQ(px[1], 200);
        EXPECT_EQ(px[2], 10);
    }
    EXPECT_TRUE(canvas.MarginUntouched());
}

TEST(LineDrawing, PicturesOfTheOtherPixelSizeAreLeftUnchanged)
{
    Canvas rgb(8, 8, 3);
    const auto rgbBefore = rgb.Block();
    CBxPicBufAPI::DrawLine(rgb.pic, 0, 0, 7, 7, kColor);
    EXPECT_EQ(rgb.Block(), rgbBefore);

    Canvas grey(8, 8, 1);
    const auto greyBefore = grey.Block();
    for (int w : {1, 2, 5})
        CBxPicBufAPI::DrawLine(grey.pic, 0, 0, 7, 7, w, kColor);
    EXPECT_EQ(grey.Block(), greyBefore);

    Canvas deep(8, 8, 3);
    // Only the depth is changed here; three components would otherwise suit the wide overload, so
    // a refusal can come from the depth alone.
    deep.pic.nBpc = 16;
    const auto deepBefore = deep.Block();
    CBxPicBufAPI::DrawLine(deep.pic, 0, 0, 7, 7, 2, kColor);
    // One component now suits the thin overload, which again leaves the 16-bit depth as the only
    // reason to refuse.
    deep.pic.nComp = 1;
    CBxPicBufAPI::DrawLine(deep.pic, 0, 0, 7, 7, kColor);
    EXPECT_EQ(deep.Block(), deepBefore);
}

// The walk is cut to the picture before it starts; it must land on exactly
// the pixels of the full walk from the first end point.
TEST(LineClipping, RandomLinesNearAndAcrossEveryEdgeMatchTheFullWalk)
{
    // The fixed seed repeats the same lines on each run, so a failing trial can be reproduced.
    std::mt19937 rng(17);
    const int W = 13, H = 9;
    auto coordinate = [&](int size) {
        // The random value is unsigned, so it is cast to int before the subtraction; otherwise the
        // negative coordinates would wrap. For size 13 the first case gives -4 to 16 and the
        // second -40 to 52.
        switch (rng() % 4) {
        case 0: return static_cast<int>(rng() % (size + 8)) - 4;                   // at the edges
        case 1: return static_cast<int>(rng() % (size + 80)) - 40;                 // near
        case 2: return static_cast<int>(rng() % 40001) - 20000;                    // far
        // One to three pixels before the picture, or up to three past its last row or column,
        // where an error of one in the clipping shows.
        default: return rng() % 2 ? -1 - static_cast<int>(rng() % 3) : size + static_cast<int>(rng() % 3);
        }
    };
    for (int trial = 0; trial < 1500; ++trial) {
        const int x0 = coordinate(W), y0 = coordinate(H), x1 = coordinate(W), y1 = coordinate(H);
        // Every third trial is thin; the others get a width from 1 to 6.
        const std::optional<int> w = trial % 3 == 0 ? kThin : std::optional<int>(static_cast<int>(rng() % 6) + 1);
        Canvas canvas = Draw(W, H, x0, y0, x1, y1, w);
        SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " -> " << x1 << "," << y1 << " w " << w.value_or(0));
        ASSERT_EQ(canvas.Painted(), ReferenceLinePixels(W, H, x0, y0, x1, y1, w));
        ASSERT_TRUE(canvas.MarginUntouched());
    }
}

// Lines of up to 2^32 - 1 steps between extreme end points. A difference of
// m (ax, ay) makes the walk repeat the walk of (ax, ay) m times over, so the
// reference takes one period of the plain walk and visits only the steps
// whose major coordinate lies in the picture.
TEST(LineClipping, ExtremeEndPointsMatchTheRepeatedWalk)
{
    std::mt19937_64 rng(23);
    const int W = 11, H = 7;
    int drawn = 0;
    // Many candidates are rejected below, so the loop counts drawn lines and caps the attempts to
    // be sure it ends.
    for (int trial = 0; drawn < 600 && trial < 20000; ++trial) {
        const std::int64_t ax = static_cast<std::int64_t>(rng() % 13), ay = static_cast<std::int64_t>(rng() % 13);
        // A zero difference has no major axis and would make p zero, which is then used as a
        // divisor.
        if (ax == 0 && ay == 0)
            continue;
        const std::int64_t sx = rng() % 2 ? 1 : -1, sy = rng() % 2 ? 1 : -1;
        std::vector<Pixel> period;
        const bool xMajor = drawtest::ReferenceWalk(0, 0, sx * ax, sy * ay, [&](std::int64_t x, std::int64_t y) {
            period.push_back({x, y});
        });
        const std::int64_t p = std::max(ax, ay);
        // Two int values differ by at most 2^32 - 1, so this is the largest repeat count that can
        // fit. For p = 12 it is 357913941.
        const std::int64_t mMax = 0xffffffffLL / p;
        const std::int64_t m = rng() % 2 ? mMax - static_cast<std::int64_t>(rng() % 3)
                                         : 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(mMax));
        if (m < 1)
            continue;
        const std::int64_t n = m * p;  // steps after the first point
        // Gives the pixel of step i relative to the start: q whole periods plus r steps into the
        // next. For (ax, ay) = (4, 2) with positive signs, step 6 has q = 1 and r = 2, so it is
        // (4,2) + (2,1) = (6,3).
        auto offset = [&](std::int64_t i) {
            const std::int64_t q = i / p, r = i % p;
            return Pixel{q * sx * ax + period[r].first, q * sy * ay + period[r].second};
        };
        // Put some step near the picture and keep both end points in range.
        const std::int64_t i0 = n / 2 + static_cast<std::int64_t>(rng() % (1u << 31)) - (1LL << 30);
        if (i0 < 0 || i0 > n)
            continue;
        const Pixel at = offset(i0);
        const std::int64_t tx = static_cast<std::int64_t>(rng() % (W + 6)) - 3;
        const std::int64_t ty = static_cast<std::int64_t>(rng() % (H + 6)) - 3;
        // Shifts the whole line so that step i0 lands on (tx, ty), at most three pixels outside
        // the picture.
        const std::int64_t x0 = tx - at.first, y0 = ty - at.second;
        const Pixel end = offset(n);
        const std::int64_t x1 = x0 + end.first, y1 = y0 + end.second;
        auto fits = [](std::int64_t v) { return v >= INT_MIN && v <= INT_MAX; };
        if (!fits(x0) || !fits(y0) || !fits(x1) || !fits(y1))
            continue;
        ++drawn;

        const bool thin = drawn % 3 == 0;
        const int w = drawn % 7 == 0 ? INT_MAX : static_cast<int>(rng() % 5) + 1;
        PixelSet expected;
        // The major coordinate moves by one each step: solve for the steps in the picture.
        const std::int64_t a0 = xMajor ? x0 : y0, sa = xMajor ? sx : sy, size = xMajor ? W : H;
        for (std::int64_t c = 0; c < size; ++c) {
            // Since sa is 1 or -1, multiplying by it inverts the step. With a0 = 20 and sa = -1,
            // coordinate 5 is reached at step 15. A result outside 0 to n means the line does not
            // reach that coordinate.
            const std::int64_t i = (c - a0) * sa;
            if (i < 0 || i > n)
                continue;
            const Pixel o = offset(i);
            const std::int64_t x = x0 + o.first, y = y0 + o.second;
            // A strip centred outside the picture can still reach into it, so only thin lines are
            // tested on both coordinates here.
            if (!thin)
                drawtest::PutStrip(expected, W, H, x, y, w, xMajor);
            else if (x >= 0 && x < W && y >= 0 && y < H)
                expected.insert({x, y});
        }
        Canvas canvas = Draw(W, H, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                             static_cast<int>(y1), thin ? kThin : std::optional<int>(w));
        SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " -> " << x1 << "," << y1
                                        << (thin ? " thin" : " w ") << w);
        ASSERT_EQ(canvas.Painted(), expected);
        ASSERT_TRUE(canvas.MarginUntouched());
    }
    // Without this check the test could pass after running out of attempts with few or no lines
    // compared.
    EXPECT_EQ(drawn, 600);
}

TEST(LineClipping, CornerToCornerOfTheIntRange)
{
    struct Case
    {
        int x0, y0, x1, y1;
        std::optional<int> width;
        PixelSet expected;
    };
    PixelSet diagonal, row3, column0;
    for (int i = 0; i < 8; ++i)
        diagonal.insert({i, i});
    for (int i = 0; i < 10; ++i)
        row3.insert({i, 3});
    for (int i = 0; i < 8; ++i)
        column0.insert({0, i});
    // On the falling diagonal x + y is -1 at every step, so no pixel has both coordinates in the
    // picture and the thin line is empty, while width INT_MAX reaches all of it. In the last case
    // the strip extends only along y at x = INT_MAX, so it paints nothing.
    const Case cases[] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, kThin, diagonal},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN, kThin, diagonal},
        {INT_MIN, 3, INT_MAX, 3, kThin, row3},
        {INT_MAX, 3, INT_MIN, 3, kThin, row3},
        {0, INT_MIN, 0, INT_MAX, kThin, column0},
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN, kThin, {}},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, Box(0, 0, 10, 8)},
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, Box(0, 0, 10, 8)},
        {INT_MIN, 3, INT_MAX, 3, 2, Box(0, 2, 10, 5)},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, {}},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, {}},
    };
    for (const Case& c : cases) {
        Canvas canvas = Draw(10, 8, c.x0, c.y0, c.x1, c.y1, c.width);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " w "
                                        << c.width.value_or(0));
        EXPECT_EQ(canvas.Painted(), c.expected);
        EXPECT_TRUE(canvas.MarginUntouched());
    }
}

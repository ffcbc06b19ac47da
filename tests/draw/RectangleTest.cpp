/*
 * Checks filled rectangles, rectangle borders and square point marks by painting into small
 * canvases and comparing pixels with sets built from Box and Minus. Rectangles exclude their right
 * and bottom edges, borders lie outside the rectangle they frame, and everything is cut to the
 * picture. Many cases use values at the ends of the int range, where adding a width to an edge no
 * longer fits in an int. Random marks are instead checked pixel by pixel against a distance rule.
 */
#include "DrawCanvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

using drawtest::Box;
using drawtest::Canvas;
using drawtest::PixelSet;

namespace {

// The three channels differ from each other, and each differs from the same channel of kBlue, so
// swapped bytes or mixed-up colors show in HasColor.
const CBxColor kRed(10, 20, 30);
const CBxColor kBlue(1, 2, 250);

// The first set is taken by value, so the caller's set is unchanged. Pixels of b that are not in a
// are ignored, which lets a hole extend past the visible frame.
PixelSet Minus(PixelSet a, const PixelSet& b)
{
    for (const auto& p : b)
        a.erase(p);
    return a;
}

// Reads three bytes in blue, green, red order, so it applies only to canvases with three-byte
// pixels.
bool HasColor(Canvas& c, std::int64_t x, std::int64_t y, const CBxColor& col)
{
    const unsigned char* p = c.At(x, y);
    return p[0] == col.b && p[1] == col.g && p[2] == col.r;
}

}  // namespace

TEST(FillRect, PaintsTheVisiblePartOfTheRectangle)
{
    struct Case
    {
        CBxRect<int> rect;
        PixelSet expected;
    };
    // A rectangle with right <= left or bottom <= top is empty and paints nothing; its edges are
    // not swapped. {8, 5, 15, 20} is cut to columns 8 and 9 and rows 5 to 7. {10, 0, 12, 8} starts
    // one column past the picture, and {0, -4, 10, 0} ends just before row 0.
    const Case cases[] = {
        {{2, 3, 2, 8}, {}},
        {{5, 3, 4, 8}, {}},
        {{3, 4, 5, 4}, {}},
        {{-5, -5, 2, 2}, Box(0, 0, 2, 2)},
        {{1, 2, 4, 3}, Box(1, 2, 4, 3)},
        {{8, 5, 15, 20}, Box(8, 5, 10, 8)},
        {{-3, 7, 2, 9}, Box(0, 7, 2, 8)},
        {{10, 0, 12, 8}, {}},
        {{0, -4, 10, 0}, {}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, Box(0, 0, 10, 8)},
        {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {}},
    };
    for (const Case& c : cases) {
        Canvas canvas(10, 8, 3);
        CBxPicBufAPI::FillRect(canvas.pic, c.rect, kRed);
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom);
        EXPECT_EQ(canvas.Painted(), c.expected);
        EXPECT_TRUE(canvas.MarginUntouched());
    }
}

TEST(FillRect, WritesBlueGreenRedInThatByteOrder)
{
    Canvas canvas(4, 3, 3);
    // Covers only the pixels (1,1) and (2,1), since right = 3 and bottom = 2 are excluded.
    CBxPicBufAPI::FillRect(canvas.pic, {1, 1, 3, 2}, kRed);
    for (int x = 1; x < 3; ++x) {
        const unsigned char* p = canvas.At(x, 1);
        EXPECT_EQ(p[0], 30);
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 10);
    }
}

TEST(DrawRectBorder, PaintsAFrameOutsideTheRectangle)
{
    Canvas canvas(30, 20, 3);
    CBxPicBufAPI::DrawRectBorder(canvas.pic, {10, 10, 20, 15}, 2, kRed);
    // Each edge moves out by the width: 10 - 2 = 8, 20 + 2 = 22 and 15 + 2 = 17. The rectangle
    // itself stays unpainted.
    EXPECT_EQ(canvas.Painted(), Minus(Box(8, 8, 22, 17), Box(10, 10, 20, 15)));
    EXPECT_TRUE(HasColor(canvas, 8, 8, kRed));
    EXPECT_TRUE(HasColor(canvas, 21, 16, kRed));
    EXPECT_TRUE(canvas.MarginUntouched());
}

TEST(DrawRectBorder, WidthZeroOrLessPaintsNothing)
{
    for (int w : {0, -1, INT_MIN}) {
        Canvas canvas(30, 20, 3);
        CBxPicBufAPI::DrawRectBorder(canvas.pic, {10, 10, 20, 15}, w, kRed);
        EXPECT_TRUE(canvas.Painted().empty()) << w;
    }
}

TEST(DrawRectBorder, ExtremeWidthsAndRectanglesPaintTheVisibleFrame)
{
    struct Case
    {
        CBxRect<int> rect;
        int width;
        PixelSet expected;
    };
    // An empty rectangle still gets a frame: with left and right both INT_MAX there is no hole,
    // and the frame covers the whole picture. In the last case the outer right edge is INT_MIN + 2
    // + INT_MAX = 1, so only column 0 is visible. The rectangle spanning the int range has the
    // picture in its hole and paints nothing.
    const Case cases[] = {
        {{3, 2, 5, 4}, INT_MAX, Minus(Box(0, 0, 8, 6), Box(3, 2, 5, 4))},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, INT_MAX, {}},
        {{INT_MAX, 2, INT_MAX, 4}, INT_MAX, Box(0, 0, 8, 6)},
        {{-10, -10, 2, 3}, 3, Minus(Box(0, 0, 5, 6), Box(0, 0, 2, 3))},
        {{6, 4, 20, 20}, 1, Minus(Box(5, 3, 8, 6), Box(6, 4, 8, 6))},
        {{INT_MIN + 1, 1, INT_MIN + 2, 5}, INT_MAX, Box(0, 0, 1, 6)},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 6, 3);
        CBxPicBufAPI::DrawRectBorder(canvas.pic, c.rect, c.width, kRed);
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom << " w " << c.width);
        EXPECT_EQ(canvas.Painted(), c.expected);
        EXPECT_TRUE(canvas.MarginUntouched());
    }
}

// Half-size 3 fills distances 0 to 2 from the centre, columns 48 to 52, and border 1 adds distance
// 3. The mark is therefore 7 pixels wide, 47 to 53.
TEST(DrawRectPoint, FillsTheSquareAndFramesIt)
{
    Canvas canvas(100, 100, 3);
    CBxPicBufAPI::DrawRectPoint(canvas.pic, 50, 50, 3, 1, kRed, kBlue);
    EXPECT_EQ(canvas.Painted(), Box(47, 47, 54, 54));
    for (const auto& p : Box(47, 47, 54, 54)) {
        const bool inner = p.first >= 48 && p.first <= 52 && p.second >= 48 && p.second <= 52;
        EXPECT_TRUE(HasColor(canvas, p.first, p.second, inner ? kRed : kBlue)) << p.first << "," << p.second;
    }
}

TEST(DrawRectPoint, HalfSizeOnePaintsTheCentreAndItsFrame)
{
    Canvas canvas(20, 20, 3);
    CBxPicBufAPI::DrawRectPoint(canvas.pic, 7, 9, 1, 2, kRed, kBlue);
    // The fill is the centre pixel alone, and a border of 2 adds two pixels on each side: columns
    // 5 to 9 and rows 7 to 11.
    EXPECT_EQ(canvas.Painted(), Box(5, 7, 10, 12));
    EXPECT_TRUE(HasColor(canvas, 7, 9, kRed));
    EXPECT_TRUE(HasColor(canvas, 6, 9, kBlue));
    EXPECT_TRUE(HasColor(canvas, 5, 11, kBlue));
}

// A mark with half-size r >= 1 and border w paints fill at Chebyshev distance
// below r from the centre and border from r up to r + w - 1, wherever the
// centre and the sizes lie in the 32-bit range.
TEST(DrawRectPoint, MarksAnywhereInTheIntRangePaintOnlyTheirVisiblePixels)
{
    std::mt19937 rng(5);
    const int W = 9, H = 7;
    // Mixes centres near the picture, within four values of either end of the int range, and
    // anywhere in it. For size 9 the first case gives -6 to 14.
    auto coordinate = [&](int size) {
        switch (rng() % 4) {
        case 0: return static_cast<int>(rng() % (size + 12)) - 6;
        case 1: return INT_MIN + static_cast<int>(rng() % 4);
        case 2: return INT_MAX - static_cast<int>(rng() % 4);
        default: return static_cast<int>(rng());
        }
    };
    // Results run from 0 to INT_MAX and are not negative, so negating one for the border width
    // below cannot overflow.
    auto extent = [&] {
        switch (rng() % 3) {
        case 0: return static_cast<int>(rng() % 6);
        case 1: return INT_MAX - static_cast<int>(rng() % 3);
        default: return static_cast<int>(rng() % 0x7fffffffu);
        }
    };
    for (int trial = 0; trial < 400; ++trial) {
        // Half-size 0 is raised to 1 because the distance rule is stated only for r >= 1.
        const int cx = coordinate(W), cy = coordinate(H), r = std::max(1, extent());
        // About one trial in six has a border of zero or less. Then r + w <= r, so no pixel
        // outside the fill can meet the border condition and only the fill is expected.
        const int w = rng() % 6 == 0 ? -extent() : extent();
        Canvas canvas(W, H, 3);
        CBxPicBufAPI::DrawRectPoint(canvas.pic, cx, cy, r, w, kRed, kBlue);
        SCOPED_TRACE(testing::Message() << cx << "," << cy << " r " << r << " w " << w);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The distance needs 64 bits: from cx = INT_MIN to x = 8 it is 2147483656, more
                // than an int holds. The sum r + w below is widened for the same reason.
                const std::int64_t ax = x >= cx ? std::int64_t{x} - cx : std::int64_t{cx} - x;
                const std::int64_t ay = y >= cy ? std::int64_t{y} - cy : std::int64_t{cy} - y;
                const std::int64_t d = std::max(ax, ay);
                // The fill is tested first, so the border condition applies only to pixels at
                // distance r or more.
                if (d < r)
                    ASSERT_TRUE(HasColor(canvas, x, y, kRed)) << x << "," << y;
                else if (d < std::int64_t{r} + w)
                    ASSERT_TRUE(HasColor(canvas, x, y, kBlue)) << x << "," << y;
                else
                    ASSERT_EQ(canvas.At(x, y)[0], drawtest::kBackground) << x << "," << y;
            }
        ASSERT_TRUE(canvas.MarginUntouched());
    }
}

TEST(DrawRectPoint, MarkAcrossTheCornerPaintsOnlyInsideThePicture)
{
    Canvas canvas(6, 5, 3);
    CBxPicBufAPI::DrawRectPoint(canvas.pic, 0, 4, 2, 2, kRed, kBlue);
    // The full mark spans columns -3 to 3 and rows 1 to 7; cutting it to the 6 x 5 picture leaves
    // columns 0 to 3 and rows 1 to 4.
    EXPECT_EQ(canvas.Painted(), Box(0, 1, 4, 5));
    EXPECT_TRUE(HasColor(canvas, 1, 3, kRed));
    EXPECT_TRUE(HasColor(canvas, 2, 4, kBlue));
    EXPECT_TRUE(canvas.MarginUntouched());
}

TEST(RectangleDrawing, PicturesOtherThanThreeBytePixelsAreLeftUnchanged)
{
    struct Format
    {
        int comp;
        unsigned bpc;
    };
    // Each format differs from three components of 8 bits in at least one field, so a check of
    // only one of the two fields would let some of them through.
    for (const Format f : {Format{1, 8}, Format{3, 16}, Format{3, 32}, Format{4, 8}, Format{3, 7}}) {
        Canvas canvas(8, 8, 3);
        // The canvas is built with three-byte pixels and only its description is changed
        // afterwards. The shapes all lie in the 8 x 8 picture, so clipping cannot be what keeps
        // the block unchanged.
        canvas.pic.nComp = f.comp;
        canvas.pic.nBpc = f.bpc;
        const auto before = canvas.Block();
        CBxPicBufAPI::FillRect(canvas.pic, {0, 0, 8, 8}, kRed);
        CBxPicBufAPI::DrawRectBorder(canvas.pic, {2, 2, 4, 4}, 1, kRed);
        CBxPicBufAPI::DrawRectPoint(canvas.pic, 3, 3, 2, 1, kRed, kBlue);
        EXPECT_EQ(canvas.Block(), before) << f.comp << " x " << f.bpc;
    }
}

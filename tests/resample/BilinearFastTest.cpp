// Fast bilinear resampling: integer weights and roundings, border band,
// small-source fallback.
#include "FastTestPictures.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"

#include <gtest/gtest.h>

using namespace bxpicbuf;
using fasttest::Map;
using fasttest::Picture;

// A 1 x 1 destination sampled at (x, y) of a Gray8 source.
static int SampleBilinearFast(const Picture& src, double x, double y)
{
    Picture dst(1, 1, 1, 8);
    // If the position is outside the margin, the pixel is skipped and 77 comes back; no expected
    // value in the tests below is 77.
    dst.Fill(77);
    CBxPicBufAPI::TransformBilinearFast(dst.pic, src.pic, Map(x, y, 1.0, 0.0));
    return *dst.At(0, 0);
}

TEST(BilinearFast, HalfWayWeightsRoundHalfUp)
{
    Picture src(2, 2, 1, 8);
    const struct
    {
        // Half weights give (left * 32768 + right * 32768 + 32768) >> 16. For 254 and 255 that is
        // 254.5 plus a half, so 255; for 0 and 1 it is 1.
        unsigned char left, right;
        int expected;
    } cases[] = {{0, 255, 128}, {254, 255, 255}, {255, 255, 255}, {0, 1, 1}, {10, 20, 15}};
    // Both rows get the same bytes, so the small vertical fraction at y = 0.51 cannot alter the
    // horizontal result.
    for (const auto& c : cases) {
        *src.At(0, 0) = *src.At(0, 1) = c.left;
        *src.At(1, 0) = *src.At(1, 1) = c.right;
        // x = 1.0: shifted position 0.5, fx = 32768; y = 0.51 just inside the margin.
        EXPECT_EQ(SampleBilinearFast(src, 1.0, 0.51), c.expected) << int(c.left) << " " << int(c.right);
    }
}

TEST(BilinearFast, IntermediateRowsAreRoundedBeforeTheVerticalPass)
{
    // top = (1 * 32768 + 32768) >> 16 = 1, bottom = 0, then fy = 32768:
    // (1 * 32768 + 32768) >> 16 = 1. Unrounded, the value would be 0.25.
    Picture src(2, 2, 1, 8);
    *src.At(0, 0) = 0;
    *src.At(1, 0) = 1;
    *src.At(0, 1) = 0;
    *src.At(1, 1) = 0;
    // Rounding once at the end would turn 0.25 into 0, so this value tells the two orders of
    // rounding apart.
    EXPECT_EQ(SampleBilinearFast(src, 1.0, 1.0), 1);
}

TEST(BilinearFast, AllBrightNeighboursStayBrightAtEveryFraction)
{
    Picture src(5, 5, 1, 8), dst(23, 19, 1, 8);
    // 255 is the largest byte, so this also shows that adding the rounding half does not carry a
    // result past it and wrap round.
    src.Fill(255);
    dst.Fill(0);
    CBxPicBufAPI::TransformBilinearFast(dst.pic, src.pic, fasttest::TurnMap(17.0, 4.1, 5, 5, 23, 19));
    int written = 0;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 23; ++x) {
            const int v = *dst.At(x, y);
            EXPECT_TRUE(v == 0 || v == 255);
            written += v == 255;
        }
    // Without a minimum count, a map that missed the source would pass, since untouched pixels
    // stay 0.
    EXPECT_GT(written, 100);
}

TEST(BilinearFast, DefaultMapCopiesInteriorAndKeepsTheOuterBand)
{
    std::mt19937 rng(5);
    for (int comp : {1, 3}) {
        Picture src(9, 7, comp, 8), dst(9, 7, comp, 8);
        src.FillRandom(rng);
        dst.Fill(3);
        CBxPicBufAPI::TransformBilinearFast(dst.pic, src.pic, CBxPicMap());
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < comp; ++c) {
                    // Pixel centres are at x + 0.5: 0.5 is below the bilinear margin of 0.51,
                    // while 1.5 is sampled at fraction 0 and so copied unchanged. On the right,
                    // column 7 is the last one inside.
                    const bool inner = x >= 1 && x <= 7 && y >= 1 && y <= 5;
                    EXPECT_EQ(dst.At(x, y)[c], inner ? src.At(x, y)[c] : 3) << x << "," << y;
                }
    }
}

TEST(BilinearFast, RgbBytesAreInterpolatedSeparately)
{
    Picture src(2, 2, 3, 8);
    // The first and third bytes run in opposite directions and the second is flat, so swapped or
    // mixed channels give a wrong value.
    for (int y = 0; y < 2; ++y) {
        src.At(0, y)[0] = 0, src.At(0, y)[1] = 100, src.At(0, y)[2] = 255;
        src.At(1, y)[0] = 255, src.At(1, y)[1] = 100, src.At(1, y)[2] = 0;
    }
    Picture dst(1, 1, 3, 8);
    CBxPicBufAPI::TransformBilinearFast(dst.pic, src.pic, Map(1.25, 1.0, 1.0, 0.0));
    // fx = 49152: (0 * 16384 + 255 * 49152 + 32768) >> 16 = 191.
    EXPECT_EQ(dst.At(0, 0)[0], 191);
    EXPECT_EQ(dst.At(0, 0)[1], 100);
    // 255 * 16384 + 32768 shifted right by 16 gives 64, from 63.75.
    EXPECT_EQ(dst.At(0, 0)[2], 64);
}

TEST(BilinearFast, NarrowSourcesUseFastNearest)
{
    std::mt19937 rng(8);
    // A side of one pixel has no second neighbour to blend with. Either side being 1 triggers the
    // fallback, whatever the other side is.
    for (const auto& size : {std::pair<int, int>{1, 6}, {6, 1}, {1, 1}}) {
        Picture src(size.first, size.second, 1, 8), a(7, 8, 1, 8), b(7, 8, 1, 8);
        src.FillRandom(rng);
        // Equal fills keep skipped pixels out of the comparison.
        a.Fill(1);
        b.Fill(1);
        const CBxPicMap map = fasttest::TurnMap(33.0, 0.7, size.first, size.second, 7, 8);
        CBxPicBufAPI::TransformBilinearFast(a.pic, src.pic, map);
        CBxPicBufAPI::TransformConstantFast(b.pic, src.pic, map);
        EXPECT_EQ(a.Bytes(), b.Bytes());
    }
}

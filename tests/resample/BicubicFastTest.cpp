// Fast bicubic resampling: the Q16 weights, the worked samples, the border
// band and the small-source fallback.
#include "FastTestPictures.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"

#include <gtest/gtest.h>

using namespace bxpicbuf;
using fasttest::Map;
using fasttest::Picture;

// Checks fast bicubic sampling from the weights upwards: two tests call CubicWeightsQ16 directly,
// the others run TransformBicubicFast on small pictures. Destinations are filled with a known byte
// first, so that a skipped pixel keeps that byte. SampleBicubicFast reduces a transform to a
// single byte, which makes values worked by hand comparable. The weights adding up to exactly
// 65536 is what lets the constant-source tests demand exact bytes.
TEST(BicubicFastWeights, HalfFractionAndEnds)
{
    int w[4];
    CubicWeightsQ16(16384, w);
    EXPECT_EQ(w[0], -4096);
    EXPECT_EQ(w[1], 36864);
    EXPECT_EQ(w[2], 36864);
    EXPECT_EQ(w[3], -4096);
    CubicWeightsQ16(0, w);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 65536);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[3], 0);
    CubicWeightsQ16(24576, w);  // three quarters
    EXPECT_EQ(w[0], -1536);
    EXPECT_EQ(w[1], 14848);
    EXPECT_EQ(w[2], 56832);
    EXPECT_EQ(w[3], -4608);
}

TEST(BicubicFastWeights, SumToOneAndStayNearTheExactKernel)
{
    // Runs through every fraction the weights accept here, 0 to 32767. The sum must be exact,
    // while a single weight may be up to 8 units of 65536 away from the real-valued kernel.
    for (int t = 0; t < 32768; ++t) {
        int w[4];
        CubicWeightsQ16(t, w);
        ASSERT_EQ(w[0] + w[1] + w[2] + w[3], 65536) << t;
        const double f = t / 32768.0, f2 = f * f, f3 = f2 * f;
        // These polynomials are twice the kernel weights, so the factor to Q16 is 32768. At f =
        // 0.5 the first is 0.5 - 0.125 - 0.5 = -0.125, which gives -4096.
        const double exact[4] = {(2 * f2 - f3) - f, (3 * f3 - 5 * f2) + 2, (4 * f2 - 3 * f3) + f, f3 - f2};
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(w[k], exact[k] * 32768.0, 8.0) << t << " tap " << k;
    }
}

// Rows all reading `row`, sampled into a 1 x 1 destination at (x, y).
static int SampleBicubicFast(const unsigned char (&row)[6], double x, double y)
{
    Picture src(6, 6, 1, 8), dst(1, 1, 1, 8);
    // Equal rows make the vertical pass neutral, so the result depends on `row` and x alone.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            *src.At(c, r) = row[c];
    dst.Fill(1);
    CBxPicBufAPI::TransformBicubicFast(dst.pic, src.pic, Map(x, y, 1.0, 0.0));
    return *dst.At(0, 0);
}

TEST(BicubicFast, WorkedSamples)
{
    const unsigned char edge[6] = {0, 0, 255, 255, 255, 255};
    const unsigned char step[6] = {0, 255, 255, 255, 255, 255};
    // Position 2.0 lies halfway between columns 1 and 2: the taps 0, 0, 255, 255 give 127.5,
    // rounded to 128. At 2.25 the fraction is 0.75 and the last two weights give 255 * 52224 /
    // 65536 = 203.2.
    EXPECT_EQ(SampleBicubicFast(edge, 2.0, 2.5), 128);
    EXPECT_EQ(SampleBicubicFast(edge, 2.25, 2.5), 203);
    // At x = 3.0 the taps are columns 1..4, all 255: exactly 255.
    EXPECT_EQ(SampleBicubicFast(step, 3.0, 2.5), 255);
    // At x = 2.0 the overshoot (271) is clamped.
    EXPECT_EQ(SampleBicubicFast(step, 2.0, 2.5), 255);
    // Undershoot below 0 is clamped too: 255, 0, 0, 0 at fx = 16384 gives -16.
    const unsigned char dip[6] = {255, 0, 0, 0, 0, 0};
    EXPECT_EQ(SampleBicubicFast(dip, 2.0, 2.5), 0);
}

TEST(BicubicFast, DefaultMapCopiesInteriorAndKeepsTwoOuterBands)
{
    std::mt19937 rng(9);
    for (int comp : {1, 3}) {
        Picture src(10, 8, comp, 8), dst(10, 8, comp, 8);
        src.FillRandom(rng);
        dst.Fill(4);
        CBxPicBufAPI::TransformBicubicFast(dst.pic, src.pic, CBxPicMap());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                for (int c = 0; c < comp; ++c) {
                    // Pixel centres lie at x + 0.5. Column 1 at 1.5 falls just short of the
                    // margin, column 2 at 2.5 is inside; the far side mirrors this.
                    const bool inner = x >= 2 && x <= 7 && y >= 2 && y <= 5;
                    EXPECT_EQ(dst.At(x, y)[c], inner ? src.At(x, y)[c] : 4) << x << "," << y;
                }
    }
}

TEST(BicubicFast, ConstantSourceGivesTheConstant)
{
    for (int comp : {1, 3}) {
        Picture src(7, 6, comp, 8), dst(21, 17, comp, 8);
        src.Fill(201);
        dst.Fill(0);
        CBxPicBufAPI::TransformBicubicFast(dst.pic, src.pic, fasttest::TurnMap(-41.0, 2.7, 7, 6, 21, 17));
        int written = 0;
        for (unsigned char b : dst.Bytes()) {
            // A third value would mean that the weights or the rounding changed a flat area.
            EXPECT_TRUE(b == 0 || b == 201);
            written += b == 201;
        }
        EXPECT_GT(written, 10);
    }
}

TEST(BicubicFast, RgbFirstByteStaysConstant)
{
    std::mt19937 rng(12);
    Picture src(8, 8, 3, 8), dst(15, 15, 3, 8);
    src.FillRandom(rng);
    // Only the first byte is constant; the other two stay random, so a tap taken from the wrong
    // channel would show.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            src.At(x, y)[0] = 90;
    dst.Fill(90);
    CBxPicBufAPI::TransformBicubicFast(dst.pic, src.pic, fasttest::TurnMap(25.0, 1.9, 8, 8, 15, 15));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            EXPECT_EQ(dst.At(x, y)[0], 90);
}

TEST(BicubicFast, SourcesUnderFourPixelsUseFastBilinear)
{
    std::mt19937 rng(10);
    for (const auto& size : {std::pair<int, int>{3, 9}, {9, 3}, {1, 5}}) {
        for (int comp : {1, 3}) {
            Picture src(size.first, size.second, comp, 8), a(8, 9, comp, 8), b(8, 9, comp, 8);
            src.FillRandom(rng);
            // Both destinations start equal, so pixels that neither call writes also compare
            // equal.
            a.Fill(2);
            b.Fill(2);
            const CBxPicMap map = fasttest::TurnMap(12.0, 0.8, size.first, size.second, 8, 9);
            CBxPicBufAPI::TransformBicubicFast(a.pic, src.pic, map);
            CBxPicBufAPI::TransformBilinearFast(b.pic, src.pic, map);
            EXPECT_EQ(a.Bytes(), b.Bytes());
        }
    }
}

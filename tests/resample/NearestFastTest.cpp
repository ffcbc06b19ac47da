// The 16.16 conversion and fast nearest-neighbour resampling.
#include "FastTestPictures.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace bxpicbuf;
using fasttest::Map;
using fasttest::Picture;

// The expected values follow from adding a half to v * 65536 and then dropping the fraction. For
// -1.0 that is -65536 + 0.5 = -65535.5, cut to -65535; for 0.5 / 65536 it is exactly 1.
TEST(FixedPointConversion, RoundsHalfUpAndTowardZeroBelowZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // The input in whole units; one unit is 65536 in the result.
        double v;
        std::int32_t fixed;
    } cases[] = {
        {0.0, 0},
        {1.0, 65536},
        {0.5, 32768},
        {1.0 / 3.0, 21845},
        {-1.0, -65535},  // a mirror steps by -65535, not -65536
        {-1.0 / 3.0, -21844},
        {0.5 / 65536, 1},
        {0.7 / 65536, 1},
        {-0.7 / 65536, 0},
        {-1.7 / 65536, -1},
        {32768.0 - 1.0 / 65536, 2147483647},  // the largest value that fits
        {-32768.0, -2147483647},
        // Beyond the int range: saturated; NaN: 0.
        {32768.0, INT32_MAX},
        {-32768.1, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToFixed16(c.v), c.fixed) << "v = " << c.v;
}

// Gray and RGB both run, since the bytes per pixel differ. The fill of 7 makes skipped pixels show
// up against the random source.
TEST(NearestFast, DefaultMapCopiesEveryPixel)
{
    std::mt19937 rng(11);
    for (int comp : {1, 3}) {
        Picture src(13, 9, comp, 8), dst(13, 9, comp, 8);
        src.FillRandom(rng);
        dst.Fill(7);
        CBxPicBufAPI::TransformConstantFast(dst.pic, src.pic, CBxPicMap());
        EXPECT_EQ(dst.Bytes(), src.Bytes()) << "nComp " << comp;
    }
}

// Destination pixels that map outside the source must not be written: 12 of the 30 become 200, and
// the other 18 keep their 9.
TEST(NearestFast, DefaultMapLeavesPixelsBeyondTheSource)
{
    Picture src(4, 3, 1, 8), dst(6, 5, 1, 8);
    src.Fill(200);
    dst.Fill(9);
    CBxPicBufAPI::TransformConstantFast(dst.pic, src.pic, CBxPicMap());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(*dst.At(x, y), (x < 4 && y < 3) ? 200 : 9) << x << "," << y;
}

// The widest source the fixed point serves: the mirror, stepping by -65535,
// lags one unit per column and still reads every column exactly; the default
// map steps once past the last column without overflow.
TEST(NearestFast, WidestSourceMirrorsAndCopiesExactly)
{
    // Neighbouring columns differ by 7 or 8 modulo 256 and the two rows by 101, so a read that is
    // off by one column or row changes the value.
    const int w = 32768, h = 2;
    Picture src(w, h, 1, 8), dst(w, h, 1, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *src.At(x, y) = static_cast<unsigned char>((x * 7 + (x >> 8) + y * 101) & 255);

    // The sine is what double arithmetic gives for 180 degrees, not quite 0. Column x then lies at
    // 32767.5 - x. At x = 32767 the lag is 32767 units, and 32768 + 32767 = 65535 is still just
    // inside source column 0.
    const double c = -1.0, s = 1.2246467991473532e-16;  // 180 degrees about the centres
    const double ax = (w - 1) / 2.0, ay = (h - 1) / 2.0;
    const CBxPicMap mirror = Map(w / 2.0 - (c * ax - s * ay), h / 2.0 - (s * ax + c * ay), c, s);
    ASSERT_EQ(ToFixed16(mirror.dCos), -65535);
    dst.Fill(0);
    CBxPicBufAPI::TransformConstantFast(dst.pic, src.pic, mirror);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wrong += *dst.At(x, y) != *src.At(w - 1 - x, h - 1 - y);
    // One check on the total, so that a broken kernel does not print up to 65536 failures.
    EXPECT_EQ(wrong, 0);

    // Cleared again, so that pixels left from the mirror cannot pass for copied ones.
    dst.Fill(0);
    CBxPicBufAPI::TransformConstantFast(dst.pic, src.pic, CBxPicMap());
    EXPECT_EQ(dst.Bytes(), src.Bytes());
}

// The position (3.7, 2.2) belongs to pixel (3, 2): coordinates are cut down to the pixel that
// contains them, not rounded to column 4.
TEST(NearestFast, ZeroStepsSampleOnePixelEverywhere)
{
    Picture src(5, 4, 3, 8), dst(6, 3, 3, 8);
    std::mt19937 rng(3);
    src.FillRandom(rng);
    CBxPicBufAPI::TransformConstantFast(dst.pic, src.pic, Map(3.7, 2.2, 0.0, 0.0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(dst.At(x, y)[c], src.At(3, 2)[c]);
}

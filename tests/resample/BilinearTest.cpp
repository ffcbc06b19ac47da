// Bilinear resampling in double precision.
#include "BxPicBufAPI.h"
#include "ResampleReference.h"
#include "ResampleTestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace bxpicbuf::resampletest;

namespace {

// Checks the double-precision bilinear transform on 8-bit and 64-bit pixels: exact sample values,
// the untouched border, the fallback to nearest neighbour, and agreement with a reference. A
// position is sampled from 0.51 up to, but not including, size - 0.51. Tests on that range put a
// marker in the destination and expect it to survive where nothing may be written.
const Format kFormats[] = {Format::kGray8, Format::kRgb8, Format::kGray64};

TEST(Bilinear, IdentityMapCopiesTheInteriorAndLeavesTheOutermostPixels)
{
    // The outermost centres, at 0.5 from each edge, miss the margin by 0.01; the next ones have
    // fraction 0 and are copied.
    ExpectIdentityCopiesAllButBorder(&CBxPicBufAPI::TransformBilinear, 1);
}

TEST(Bilinear, SourcesUnderTwoPixelsAreResampledByNearestNeighbour)
{
    const int sizes[][2] = {{1, 5}, {5, 1}, {1, 1}, {0, 4}, {4, 0}};
    for (Format f : kFormats)
        for (const auto& s : sizes) {
            const bool wrote = ExpectSameResult(&CBxPicBufAPI::TransformBilinear, &CBxPicBufAPI::TransformConstant, f,
                                                s[0], s[1], 7, 6, CBxPicMap(3, 2, s[0] / 2.0, s[1] / 2.0, 20, 0.8));
            // Sources with a zero side must write nothing, and the others must write something, so
            // that equal results mean more than two idle calls.
            EXPECT_EQ(wrote, s[0] > 0 && s[1] > 0) << s[0] << "x" << s[1];
        }
}

TEST(Bilinear, EightBitResultsRoundHalvesUp)
{
    struct Case
    {
        unsigned char left, right;
        double x;
        unsigned char expected;
    };
    // Source row 1 holds (left, right); y = 1.5 gives fy = 0.
    const Case cases[] = {{0, 255, 1.0, 128}, {254, 255, 1.0, 255}, {255, 0, 1.0, 128},
                          {0, 255, 0.75, 64}, {0, 255, 1.25, 191},  {10, 20, 1.49 - 1e-9, 20}};
    for (const Case& c : cases) {
        TestPicture src(2, 3, Format::kGray8), dst(1, 1, Format::kGray8);
        // The rows above and below hold 77, so blending in a wrong row would change the result.
        src.FillByte(77);
        *src.At(0, 1) = c.left;
        *src.At(1, 1) = c.right;
        CBxPicBufAPI::TransformBilinear(dst.pic, src.pic, MakeMap(c.x, 1.5, 1, 0));
        EXPECT_EQ(dst.Gray(0, 0), c.expected) << int(c.left) << " " << int(c.right) << " at " << c.x;
    }
}

TEST(Bilinear, MarginIsSampledAndLimitIsNot)
{
    const int w = 5;
    TestPicture src(w, 3, Format::kGray64);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < w; ++x)
            src.SetDouble(x, y, 100.0 * x);
    TestPicture dst(1, 1, Format::kGray64);
    dst.SetDouble(0, 0, -1.0);
    CBxPicBufAPI::TransformBilinear(dst.pic, src.pic, MakeMap(0.51, 1.5, 1, 0));
    const double fx = 0.51 - 0.5;  // ix = 0
    // Equality is exact, so the expected value is computed with the same weights, fx and 1 - fx,
    // and not written as 1.0.
    EXPECT_EQ(dst.Double(0, 0), 100.0 * fx + 0.0 * (1.0 - fx));
    EXPECT_NEAR(dst.Double(0, 0), 1.0, 1e-12);

    dst.SetDouble(0, 0, -1.0);
    // If this position were sampled, the result would be about 399, not the marker.
    CBxPicBufAPI::TransformBilinear(dst.pic, src.pic, MakeMap(w - 0.51, 1.5, 1, 0));
    EXPECT_EQ(dst.Double(0, 0), -1.0);
    CBxPicBufAPI::TransformBilinear(dst.pic, src.pic, MakeMap(1.5, 3 - 0.51, 1, 0));
    EXPECT_EQ(dst.Double(0, 0), -1.0);
}

TEST(Bilinear, ConstantDoubleSourceGivesTheConstantToTheLastBits)
{
    const double value = 0.1 + 1234.5678;
    TestPicture src(9, 7, Format::kGray64);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            src.SetDouble(x, y, value);
    TestPicture dst(12, 12, Format::kGray64);
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i)
            dst.SetDouble(i, j, -5.0);
    CBxPicBufAPI::TransformBilinear(dst.pic, src.pic, CBxPicMap(5.5, 5.5, 4.5, 3.5, 23.0, 1.37));
    int written = 0;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i)
            if (dst.Double(i, j) != -5.0) {
                ++written;
                // The tolerance is four units in the last place of `value`, as rounding in the
                // weights and sums may move the lowest bits.
                EXPECT_NEAR(dst.Double(i, j), value, 4 * std::nextafter(value, 1e9) - 4 * value);
            }
    // Shows that the map hits the source, since skipped pixels are not compared.
    EXPECT_GT(written, 40);
}

TEST(Bilinear, SameBytesAsThePlainReadingOnOrdinaryMaps)
{
    ExpectSameBytesAsPlainReading(Method::kBilinear, &CBxPicBufAPI::TransformBilinear, 202, 600);
}

}  // namespace

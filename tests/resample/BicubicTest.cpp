// Bicubic (Catmull-Rom) resampling in double precision.
#include "BxPicBufAPI.h"
#include "ResampleReference.h"
#include "ResampleTestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace bxpicbuf::resampletest;

namespace {

// Checks the double-precision bicubic transform for 8-bit and 64-bit pixels: values worked by
// hand, the border it must leave alone, the fallback for small sources, and agreement with a
// reference. Most tests prefill the destination with a marker and then look at which pixels
// changed, because positions outside the margin are skipped and not filled. The valid range of a
// position is half open: 1.51 is sampled, size - 1.51 is not.
const Format kFormats[] = {Format::kGray8, Format::kRgb8, Format::kGray64};

TEST(Bicubic, SixBySixSamplesGiveTheWorkedValues)
{
    struct Case
    {
        unsigned char row[6];
        double x, y;
        unsigned char gray8;
        double gray64;
    };
    // The weights at fractions 1/2 and 3/4 are binary fractions, so the doubles are exact: for the
    // first row 255 * 0.5 = 127.5, for the last 255 * 1.0625 = 270.9375. Gray64 keeps that
    // overshoot, Gray8 clamps it to 255.
    const Case cases[] = {
        {{0, 0, 255, 255, 255, 255}, 2.0, 2.5, 128, 127.5},
        {{0, 0, 255, 255, 255, 255}, 2.25, 2.5, 203, 203.203125},
        // Taps at columns 1 to 4, all 255: no overshoot.
        {{0, 255, 255, 255, 255, 255}, 3.0, 2.5, 255, 255.0},
        // Taps at columns 0 to 3 overshoot; the byte is clamped.
        {{0, 255, 255, 255, 255, 255}, 2.0, 2.5, 255, 270.9375},
    };
    for (const Case& c : cases) {
        TestPicture src8(6, 6, Format::kGray8), dst8(1, 1, Format::kGray8);
        TestPicture src64(6, 6, Format::kGray64), dst64(1, 1, Format::kGray64);
        // Every row is the same and y = 2.5 gives a vertical fraction of 0, so only the horizontal
        // weights matter.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                *src8.At(x, y) = c.row[x];
                src64.SetDouble(x, y, c.row[x]);
            }
        const CBxPicMap map = MakeMap(c.x, c.y, 1, 0);
        CBxPicBufAPI::TransformBicubic(dst8.pic, src8.pic, map);
        CBxPicBufAPI::TransformBicubic(dst64.pic, src64.pic, map);
        EXPECT_EQ(dst8.Gray(0, 0), c.gray8) << c.x;
        EXPECT_EQ(Bits(dst64.Double(0, 0)), Bits(c.gray64)) << c.x << ": " << dst64.Double(0, 0);
    }
}

TEST(Bicubic, IdentityMapCopiesTheInteriorAndLeavesTwoPixelsOnEverySide)
{
    // The outer two pixel centres, 0.5 and 1.5, lie below the margin of 1.51; the third, 2.5, is
    // sampled with fraction 0 and so copied.
    ExpectIdentityCopiesAllButBorder(&CBxPicBufAPI::TransformBicubic, 2);
}

TEST(Bicubic, SourcesUnderFourPixelsAreResampledBilinearly)
{
    // One side below four is enough for the fallback. A side of 1 is also too small for bilinear,
    // which then goes on to nearest neighbour.
    const int sizes[][2] = {{3, 9}, {9, 3}, {2, 9}, {1, 6}, {0, 5}};
    for (Format f : kFormats)
        for (const auto& s : sizes) {
            const bool wrote = ExpectSameResult(&CBxPicBufAPI::TransformBicubic, &CBxPicBufAPI::TransformBilinear, f,
                                                s[0], s[1], 9, 9, CBxPicMap(4, 4, s[0] / 2.0, s[1] / 2.0, -35, 1.9));
            // Guards against two untouched destinations passing as equal; an empty source must
            // write nothing.
            EXPECT_EQ(wrote, s[0] > 0 && s[1] > 0) << s[0] << "x" << s[1];
        }
}

TEST(Bicubic, FourByFourSourceIsSampledOnlyInItsCentre)
{
    // Destination column i samples x = 1.4003 + 0.0101 i, row j samples
    // y = 1.4003 + 0.0101 j: only 1.51 <= x, y < 2.49 is written.
    TestPicture src(4, 4, Format::kGray8), dst(120, 120, Format::kGray8);
    std::mt19937 rng(17);
    src.FillRandom(rng);
    dst.FillByte(0);
    const CBxPicMap map = MakeMap(1.4003, 1.4003, 0.0101, 0);
    CBxPicBufAPI::TransformBicubic(dst.pic, src.pic, map);
    // A second run over another fill value catches pixels whose result happens to equal the first
    // fill: a sampled 0 is invisible over 0 but not over 1.
    TestPicture marked(120, 120, Format::kGray8);
    marked.FillByte(1);
    CBxPicBufAPI::TransformBicubic(marked.pic, src.pic, map);
    for (int j = 0; j < 120; ++j)
        for (int i = 0; i < 120; ++i) {
            double x = 0, y = 0;
            map.MapPointDstToSrc(&x, &y, i, j);
            // Along each axis this holds for indices 11 (1.5114) to 107 (2.481); 10 gives 1.5013
            // and 108 gives 2.4911, both outside.
            const bool inside = x >= 1.51 && x < 4 - 1.51 && y >= 1.51 && y < 4 - 1.51;
            const bool written = dst.Gray(i, j) != 0 || marked.Gray(i, j) != 1;
            EXPECT_EQ(written, inside) << i << "," << j;
        }
}

TEST(Bicubic, MarginIsSampledAndLimitIsNot)
{
    const int w = 7;
    TestPicture src(w, 5, Format::kGray64);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < w; ++x)
            src.SetDouble(x, y, 10.0 * x * x);
    TestPicture dst(1, 1, Format::kGray64);
    dst.SetDouble(0, 0, -1.0);
    // x = 1.51: taps from column 0, fraction about 0.01. The kernel
    // reproduces the quadratic 10 k^2 of the pixel index k = x - 0.5.
    CBxPicBufAPI::TransformBicubic(dst.pic, src.pic, MakeMap(1.51, 2.5, 1, 0));
    EXPECT_NEAR(dst.Double(0, 0), 10.0 * 1.01 * 1.01, 1e-9);

    // The marker has to be restored because the call before wrote about 10.2 here.
    dst.SetDouble(0, 0, -1.0);
    CBxPicBufAPI::TransformBicubic(dst.pic, src.pic, MakeMap(w - 1.51, 2.5, 1, 0));
    EXPECT_EQ(dst.Double(0, 0), -1.0);
    // Here x is well inside, so y = 3.49 alone must cause the skip.
    CBxPicBufAPI::TransformBicubic(dst.pic, src.pic, MakeMap(2.5, 5 - 1.51, 1, 0));
    EXPECT_EQ(dst.Double(0, 0), -1.0);
}

TEST(Bicubic, ConstantSourceGivesTheConstant)
{
    const CBxPicMap map(6, 6, 5, 4.5, 41.0, 0.77);
    TestPicture src8(10, 9, Format::kGray8), dst8(13, 13, Format::kGray8);
    src8.FillByte(201);
    dst8.FillByte(7);
    CBxPicBufAPI::TransformBicubic(dst8.pic, src8.pic, map);
    int written = 0;
    for (int j = 0; j < 13; ++j)
        for (int i = 0; i < 13; ++i)
            if (dst8.Gray(i, j) != 7) {
                // Pixels still holding 7 were not sampled; the count below makes sure that the map
                // really hits the source.
                ++written;
                EXPECT_EQ(dst8.Gray(i, j), 201);
            }
    EXPECT_GT(written, 20);

    const double value = 3.3;
    TestPicture src64(10, 9, Format::kGray64), dst64(13, 13, Format::kGray64);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x)
            src64.SetDouble(x, y, value);
    for (int j = 0; j < 13; ++j)
        for (int i = 0; i < 13; ++i)
            dst64.SetDouble(i, j, -1.0);
    CBxPicBufAPI::TransformBicubic(dst64.pic, src64.pic, map);
    for (int j = 0; j < 13; ++j)
        for (int i = 0; i < 13; ++i)
            if (dst64.Double(i, j) != -1.0) {
                // The double weights are rounded and need not add up to exactly 1, so a few last
                // bits of 3.3 may differ.
                EXPECT_NEAR(dst64.Double(i, j), value, 1e-14);
            }
}

TEST(Bicubic, SameBytesAsThePlainReadingOnOrdinaryMaps)
{
    // The method constant and the entry point must name the same kernel, as one is checked against
    // the other.
    ExpectSameBytesAsPlainReading(Method::kBicubic, &CBxPicBufAPI::TransformBicubic, 303, 600);
}

}  // namespace

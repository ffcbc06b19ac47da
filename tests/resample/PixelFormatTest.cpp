// How the three double-precision entry points treat pixel formats: which
// formats they resample, and that colour bytes are resampled independently.
#include "BxPicBufAPI.h"
#include "ResampleTestPictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace bxpicbuf::resampletest;

namespace {

using Entry = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);
// Calls the three entry points through one table of function pointers, so that both tests put the
// same demands on each method. The first test passes formats that must leave the destination as it
// was; the second resamples a colour picture and its three byte planes with one map and compares
// them byte by byte.
const Entry kEntries[] = {&CBxPicBufAPI::TransformConstant, &CBxPicBufAPI::TransformBilinear,
                          &CBxPicBufAPI::TransformBicubic};

TEST(PixelFormat, UnsupportedDestinationsChangeNothing)
{
    // Pairs of nComp and nBpc. A 1 x 7 pixel fills one byte just as Gray8 does, so the bit depth
    // alone tells them apart.
    const int formats[][2] = {{3, 16}, {1, 16}, {1, 12}, {1, 32}, {3, 32}, {2, 8}, {4, 8}, {3, 64}, {1, 7}};
    for (Entry entry : kEntries)
        for (const auto& cf : formats) {
            TestPicture src(6, 6, cf[0], cf[1]), dst(6, 6, cf[0], cf[1]);
            std::mt19937 rng(3);
            src.FillRandom(rng);
            // Bytes returns a copy, so the later call cannot alter it.
            const auto before = dst.Bytes();
            entry(dst.pic, src.pic, CBxPicMap(2.5, 2.5, 3, 3, 10, 1.1));
            EXPECT_EQ(dst.Bytes(), before) << cf[0] << " x " << cf[1];
        }
}

TEST(PixelFormat, ColorBytesAreResampledAsThreeSeparatePlanes)
{
    // Each byte of an Rgb8 result equals the Gray8 result of that byte's plane.
    std::mt19937 rng(23);
    const int w = 11, h = 9, wd = 14, hd = 12;
    TestPicture rgb(w, h, Format::kRgb8);
    rgb.FillRandom(rng);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.At(x, y)[0] = 17;  // one constant byte, as a photograph's plane may be
    for (Entry entry : kEntries) {
        const CBxPicMap map((wd - 1) / 2.0, (hd - 1) / 2.0, w / 2.0, h / 2.0, 31.0, 1.25);
        TestPicture out(wd, hd, Format::kRgb8);
        // Colour and plane outputs both start at 0, so pixels that the method skips compare equal
        // and are not counted as 17 below.
        out.FillByte(0);
        entry(out.pic, rgb.pic, map);
        for (int c = 0; c < 3; ++c) {
            TestPicture plane(w, h, Format::kGray8), planeOut(wd, hd, Format::kGray8);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    *plane.At(x, y) = rgb.At(x, y)[c];
            planeOut.FillByte(0);
            entry(planeOut.pic, plane.pic, map);
            for (int j = 0; j < hd; ++j)
                for (int i = 0; i < wd; ++i)
                    ASSERT_EQ(out.At(i, j)[c], planeOut.Gray(i, j)) << "byte " << c << " at " << i << "," << j;
        }
        int constant = 0;
        for (int j = 0; j < hd; ++j)
            for (int i = 0; i < wd; ++i)
                constant += out.At(i, j)[0] == 17;
        // More than 56 of the 168 pixels must hold 17. This rules out a pass in which nothing was
        // written, and shows that a constant plane keeps its value through the weights.
        EXPECT_GT(constant, wd * hd / 3);
    }
}

}  // namespace

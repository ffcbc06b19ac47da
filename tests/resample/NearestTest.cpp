// Nearest-neighbour resampling in double precision.
#include "BxPicBufAPI.h"
#include "ResampleReference.h"
#include "ResampleTestPictures.h"
#include "resample/Kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace bxpicbuf::resampletest;

namespace {

// Runs TransformConstant on random pictures and compares the destination with single source pixels
// or with its own earlier bytes. CheckNearest builds the pictures, keeps a copy of the
// destination, makes the call and asks a callback which source pixel belongs at (i, j).
// Destination (i, j) reads x = dX0 + i * dCos - j * dSin and y = dY0 + i * dSin + j * dCos,
// truncated to a pixel index. The last test uses random maps and the plain reading instead.
const Format kFormats[] = {Format::kGray8, Format::kRgb8, Format::kGray64};

bool SamePixel(TestPicture& a, int ax, int ay, TestPicture& b, int bx, int by)
{
    return std::memcmp(a.At(ax, ay), b.At(bx, by), ((a.pic.nBpc + 7) / 8) * a.pic.nComp) == 0;
}

// Runs TransformConstant and checks every destination pixel: where
// expected(i, j, sx, sy) is true it must equal source pixel (sx, sy), elsewhere
// (and in the row padding) it must keep its previous bytes.
template <class Expected>
void CheckNearest(Format f, int w, int h, int wd, int hd, const CBxPicMap& map, Expected expected)
{
    std::mt19937 rng(static_cast<unsigned>(w * 131 + h * 17 + wd * 7 + hd));
    TestPicture src(w, h, f);
    src.FillRandom(rng);
    TestPicture dst(wd, hd, f, 8);
    dst.FillRandom(rng);
    TestPicture before(wd, hd, f, 8);
    // The copy must be taken before the call. Both pictures share size, format and padding, so
    // nSize bytes cover before exactly.
    std::memcpy(before.pic.pData, dst.pic.pData, static_cast<std::size_t>(dst.pic.nSize));
    CBxPicBufAPI::TransformConstant(dst.pic, src.pic, map);
    for (int j = 0; j < hd; ++j) {
        for (int i = 0; i < wd; ++i) {
            // These count where expected returns true; a callback that returns false may leave
            // values such as -1 in them.
            int sx = 0, sy = 0;
            if (expected(i, j, sx, sy))
                EXPECT_TRUE(SamePixel(dst, i, j, src, sx, sy)) << NameOf(f) << " pixel " << i << "," << j;
            else
                EXPECT_TRUE(SamePixel(dst, i, j, before, i, j)) << NameOf(f) << " touched " << i << "," << j;
        }
        // At(wd, j) is one pixel past the row's end, the first of its 8 pad bytes.
        EXPECT_EQ(std::memcmp(dst.At(wd, j), before.At(wd, j), 8), 0) << "padding of row " << j;
    }
}

TEST(Nearest, IdentityMapCopiesEveryPixel)
{
    for (Format f : kFormats)
        CheckNearest(f, 6, 4, 6, 4, CBxPicMap(), [](int i, int j, int& sx, int& sy) {
            sx = i;
            sy = j;
            return true;
        });
}

TEST(Nearest, PixelsBeyondASmallerSourceKeepTheirValues)
{
    for (Format f : kFormats)
        CheckNearest(f, 3, 2, 6, 5, CBxPicMap(), [](int i, int j, int& sx, int& sy) {
            sx = i;
            sy = j;
            return i < 3 && j < 2;
        });
}

TEST(Nearest, EmptySourceOrDestinationChangesNothing)
{
    // The order is w, h, wd, hd. A width of -2 gets an empty block but still reaches the call as
    // nWidth -2.
    const int sizes[][4] = {{0, 3, 3, 3}, {3, 0, 3, 3}, {0, 0, 3, 3}, {3, 3, 0, 3}, {3, 3, 3, 0}, {-2, 3, 3, 3}};
    for (Format f : kFormats)
        for (const auto& s : sizes)
            CheckNearest(f, s[0], s[1], s[2], s[3], CBxPicMap(), [](int, int, int&, int&) { return false; });
}

TEST(Nearest, MarginIsSampledAndLimitIsNot)
{
    // With a 1 x 1 destination the map's start is the one position read. Position 3.99 would
    // truncate to column 3, yet it is rejected because the valid range stops before W minus the
    // margin.
    const int w = 4;
    // x = 0.01 reads source column 0.
    CheckNearest(Format::kGray8, w, 1, 1, 1, MakeMap(0.01, 0.5, 1, 0), [](int, int, int& sx, int& sy) {
        sx = 0;
        sy = 0;
        return true;
    });
    // x = W - 0.01 is outside.
    CheckNearest(Format::kGray8, w, 1, 1, 1, MakeMap(w - 0.01, 0.5, 1, 0), [](int, int, int&, int&) { return false; });
    CheckNearest(Format::kGray8, 1, w, 1, 1, MakeMap(0.5, w - 0.01, 1, 0), [](int, int, int&, int&) { return false; });
}

TEST(Nearest, HalfPixelShiftLeavesColumnZeroAndMovesTheRest)
{
    for (Format f : kFormats)
        CheckNearest(f, 5, 3, 5, 3, MakeMap(-0.5, 0.5, 1, 0), [](int i, int j, int& sx, int& sy) {
            // Column i reads x = i - 0.5: column 0 falls outside at -0.5, column 1 reads source
            // column 0 at 0.5.
            sx = i - 1;
            sy = j;
            return i >= 1;
        });
}

TEST(Nearest, HalfTurnMapsMirrorThePicture)
{
    const int w = 7, h = 5;
    for (Format f : kFormats) {
        // About the centres: every pixel written, mirrored in both directions.
        CheckNearest(f, w, h, w, h, CBxPicMap((w - 1) / 2.0, (h - 1) / 2.0, w / 2.0, h / 2.0, 180, 1),
                     [&](int i, int j, int& sx, int& sy) {
                         // The anchors are 3 and 3.5 across, so column 0 reads x = 3.5 + 3 = 6.5,
                         // source column 6.
                         sx = w - 1 - i;
                         sy = h - 1 - j;
                         return true;
                     });
        // About (W/2, H/2) in both: shifted one pixel right and down.
        CheckNearest(f, w, h, w, h, CBxPicMap(w / 2.0, h / 2.0, w / 2.0, h / 2.0, 180, 1),
                     [&](int i, int j, int& sx, int& sy) {
                         // Here column i reads x = 7 - i: column 0 gives 7, outside the source,
                         // and column 1 gives 6, the last source column.
                         sx = w - i;
                         sy = h - j;
                         return i >= 1 && j >= 1;
                     });
    }
}

TEST(Nearest, BothStepsZeroSampleOnePosition)
{
    for (Format f : kFormats) {
        CheckNearest(f, 4, 3, 5, 4, MakeMap(2.5, 1.5, 0, 0), [](int, int, int& sx, int& sy) {
            sx = 2;
            sy = 1;
            return true;
        });
        CheckNearest(f, 4, 3, 5, 4, MakeMap(4.5, 1.5, 0, 0), [](int, int, int&, int&) { return false; });
    }
}

TEST(Nearest, QuarterTurnReadsColumnsAsRows)
{
    // Turned by 90 degrees, destination (i, j) samples the centre of source
    // pixel (3 - j, i); the tiny dCos must not change that.
    const int n = 4;
    CheckNearest(Format::kRgb8, n, n, n, n, CBxPicMap((n - 1) / 2.0, (n - 1) / 2.0, n / 2.0, n / 2.0, 90, 1),
                 [&](int i, int j, int& sx, int& sy) {
                     sx = n - 1 - j;
                     sy = i;
                     return true;
                 });
}

TEST(Nearest, SameBytesAsThePlainReadingOnOrdinaryMaps)
{
    // Of the 600 maps 200 fall to each format, and 120 are axis-aligned.
    ExpectSameBytesAsPlainReading(Method::kNearest, &CBxPicBufAPI::TransformConstant, 101, 600);
}

}  // namespace

/*
 * Checks blending a source rectangle into the same coordinates of a destination, where alpha is
 * the share the destination keeps. The 8-bit results follow d + ((f * (s - d)) >> 8), with f being
 * (1 - alpha) * 256 plus 0.5, cut to an integer; the 64-bit ones use the same weight in steps of
 * 1/256. Single-pixel helpers serve the numeric cases, and whole-buffer comparisons cover strides,
 * unsupported formats and empty rectangles.
 */
#include "BxPicBufAPI.h"
#include "Pictures.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using bxpicbuf::test::OwnedPic;

namespace {

// d and s must lie in 0 to 255, as they are narrowed to bytes before the blend.
int Blend8(double alpha, int d, int s)
{
    OwnedPic dst(1, 1, 1, 8);
    OwnedPic src(1, 1, 1, 8);
    dst.pic.pData[0] = static_cast<unsigned char>(d);
    src.pic.pData[0] = static_cast<unsigned char>(s);
    CBxPicBufAPI::TransparentCopy(dst.pic, src.pic, CBxRect<int>(0, 0, 1, 1), alpha);
    return dst.pic.pData[0];
}

double Blend64(double alpha, double d, double s)
{
    OwnedPic dst(1, 1, 1, 64);
    OwnedPic src(1, 1, 1, 64);
    dst.Set(0, 0, d);
    src.Set(0, 0, s);
    CBxPicBufAPI::TransparentCopy(dst.pic, src.pic, CBxRect<int>(0, 0, 1, 1), alpha);
    return dst.Get<double>(0, 0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

struct Blend8Case
{
    double alpha;
    int d, s, r;
};

void PrintTo(const Blend8Case& c, std::ostream* os) { *os << "alpha " << c.alpha << ", d " << c.d << ", s " << c.s; }

class TransparentCopy8 : public ::testing::TestWithParam<Blend8Case>
{};

TEST_P(TransparentCopy8, Sample)
{
    const Blend8Case c = GetParam();
    EXPECT_EQ(Blend8(c.alpha, c.d, c.s), c.r) << "alpha " << c.alpha << ", d " << c.d << ", s " << c.s;
}

// For alpha 0.3, f = 179 and 179 * 255 >> 8 = 178; with the samples swapped the negative product
// rounds down to -179, giving 76. Alpha 2.0 gives -255.5, cut to -255, hence 149 and not 150.
// Alpha -1.0 gives 300, stored as 44.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, TransparentCopy8,
    ::testing::Values(Blend8Case{0.5, 10, 21, 15}, Blend8Case{0.25, 200, 0, 50}, Blend8Case{0.75, 200, 0, 150},
                      Blend8Case{0.3, 0, 255, 178}, Blend8Case{0.3, 255, 0, 76}, Blend8Case{0.0, 17, 201, 201},
                      Blend8Case{1.0, 17, 201, 17}, Blend8Case{0.001, 3, 250, 250}, Blend8Case{0.999, 3, 250, 3},
                      Blend8Case{2.0, 100, 50, 149}, Blend8Case{-1.0, 100, 200, 44},
                      // Outside the 32-bit weight range the weight saturates and the product wraps.
                      Blend8Case{-1e300, 0, 255, 255}, Blend8Case{1e300, 0, 255, 0}, Blend8Case{kInf, 255, 0, 255},
                      Blend8Case{-kInf, 1, 2, 0}, Blend8Case{kNaN, 9, 200, 9}));

TEST(TransparentCopy8, SpecialWeightsEqualTheGeneralRule)
{
    // 0.25, 0.5 and 0.75 give what the general rule gives with f = 192, 128, 64.
    for (int d = 0; d < 256; d += 5)
        for (int s = 0; s < 256; s += 3) {
            EXPECT_EQ(Blend8(0.25, d, s), d + ((192 * (s - d)) >> 8));
            EXPECT_EQ(Blend8(0.5, d, s), d + ((128 * (s - d)) >> 8));
            EXPECT_EQ(Blend8(0.75, d, s), d + ((64 * (s - d)) >> 8));
        }
}

TEST(TransparentCopy64, WorkedValues)
{
    // 179 / 256 = 0.69921875 shows the weight quantised for doubles too. At alpha 0 the source
    // must arrive exactly, as 1.0 + (1e-20 - 1.0) would lose it; at alpha 1 a NaN source must not
    // spread. A NaN weight keeps the destination.
    EXPECT_EQ(Blend64(0.3, 0.0, 1.0), 0.69921875);
    EXPECT_EQ(Blend64(0.0, 1.0, 1e-20), 1e-20);
    EXPECT_EQ(Blend64(0.5, 1.0, 2.0), 1.5);
    EXPECT_EQ(Blend64(0.25, 1.0, 3.0), ((1.0 - 3.0) * 0.25) + 3.0);
    EXPECT_EQ(Blend64(0.75, 1.0, 3.0), ((3.0 - 1.0) * 0.25) + 1.0);
    EXPECT_EQ(Blend64(1.0, 7.0, kNaN), 7.0);
    EXPECT_EQ(Blend64(kNaN, 7.0, 8.0), 7.0);
    EXPECT_EQ(Blend64(-1e300, 0.0, 1.0), 2147483647.0 * 0.00390625);
}

TEST(TransparentCopy, WritesOnlyTheRectangleThroughEachStride)
{
    OwnedPic src(6, 5, 1, 8, 1);
    OwnedPic parent(9, 7, 1, 8, 2);
    SBxPicBuf window;
    CBxPicBufAPI::Init(window);
    CBxPicBufAPI::SubPic(window, parent.pic, CBxRect<int>(2, 1, 8, 6));
    std::vector<unsigned char> expect = parent.Bytes();
    // Rectangle coordinates count from the window's corner: pixel (2, 1) is byte 2 * 9 + 4 = 22 of
    // the parent and byte 8 of the source. At alpha 0.5 the rule reduces to (s + d) >> 1.
    for (int y = 1; y < 4; ++y)
        for (int x = 2; x < 5; ++x) {
            unsigned char& d = expect[(1 + y) * 9 + 2 + x];
            d = static_cast<unsigned char>((src.pic.pData[y * 6 + x] + d) >> 1);
        }
    CBxPicBufAPI::TransparentCopy(window, src.pic, CBxRect<int>(2, 1, 5, 4), 0.5);
    EXPECT_EQ(parent.Bytes(), expect);
}

TEST(TransparentCopy, UnsupportedFormatsAndEmptyRectanglesChangeNothing)
{
    const struct
    {
        int comp, bpc;
    } formats[] = {{3, 8}, {1, 16}, {1, 32}};
    for (const auto& f : formats)
        for (const double alpha : {0.0, 0.3, 0.5}) {
            OwnedPic src(4, 4, f.comp, f.bpc, 1);
            OwnedPic dst(4, 4, f.comp, f.bpc, 2);
            const std::vector<unsigned char> before = dst.Bytes();
            CBxPicBufAPI::TransparentCopy(dst.pic, src.pic, CBxRect<int>(0, 0, 4, 4), alpha);
            EXPECT_EQ(dst.Bytes(), before);
        }
    OwnedPic src(4, 4, 1, 8, 1);
    OwnedPic dst(4, 4, 1, 8, 2);
    const std::vector<unsigned char> before = dst.Bytes();
    // Left equals right here, and in the next call top lies below bottom; both count as empty.
    CBxPicBufAPI::TransparentCopy(dst.pic, src.pic, CBxRect<int>(2, 0, 2, 4), 0.0);
    CBxPicBufAPI::TransparentCopy(dst.pic, src.pic, CBxRect<int>(0, 3, 4, 1), 0.3);
    EXPECT_EQ(dst.Bytes(), before);
}

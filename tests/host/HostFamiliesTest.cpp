// A host's use of every entry point, through the shipped library and its
// public header only (on Windows: bxpicbuf.dll through its import library).
// Each call is checked on a small picture with a value the operation is known
// to give, so a missing, misnamed or wrongly bound entry point fails here.
#include <BxPicBufAPI.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A picture obtained from the library and released by it.
class Pic
{
public:
    // Init runs first because p has no initialiser and a default-initialised SBxPicBuf holds
    // indeterminate values, which ReinitHeap would otherwise be handed.
    Pic(int nWidth, int nHeight, int nComp, int nBpc)
    {
        CBxPicBufAPI::Init(p);
        CBxPicBufAPI::ReinitHeap(p, nWidth, nHeight, nComp, nBpc);
    }
    ~Pic() { CBxPicBufAPI::DoneHeap(p); }
    // A copy would hold the same pData, and both destructors would pass that block to DoneHeap.
    Pic(const Pic&) = delete;
    Pic& operator=(const Pic&) = delete;

    // The index counts one byte per component, so this fits 8-bit pictures only, and nothing
    // checks the range. With three components and a stride of 90, At(2, 1, 1) is byte 90 + 6 + 1 =
    // 97.
    unsigned char& At(int x, int y, int c = 0) { return p.pData[y * p.nStride + x * p.nComp + c]; }
    std::vector<unsigned char> Bytes() const { return std::vector<unsigned char>(p.pData, p.pData + p.nSize); }
    // Gray8 or Rgb8: every byte from its position, never the sentinel 0xEE.
    void Pattern()
    {
        // Values run from 1 to 200 and then repeat, so 0 never occurs either. The 64 or 100 bytes
        // of the pictures used below are all different, which makes a copy from a wrong position
        // show.
        for (int i = 0; i < p.nSize; ++i)
            p.pData[i] = static_cast<unsigned char>(1 + i % 200);
    }

    SBxPicBuf p;
};

constexpr unsigned char kSentinel = 0xEE;

}  // namespace

TEST(HostFamilies, FillsAndCopies)
{
    Pic a(4, 3, 1, 8);
    CBxPicBufAPI::SetConst(a.p, 7);
    // Right and bottom are exclusive: of row 1 only columns 1 and 2 are cleared, and the 7s on
    // both sides must survive.
    CBxPicBufAPI::Zero(a.p, CBxRect<int>(1, 1, 3, 2));
    EXPECT_EQ(a.At(0, 1), 7);
    EXPECT_EQ(a.At(1, 1), 0);
    EXPECT_EQ(a.At(2, 1), 0);
    EXPECT_EQ(a.At(3, 1), 7);

    Pic b(4, 3, 1, 8);
    CBxPicBufAPI::Zero(b.p);
    CBxPicBufAPI::SetConst(b.p, CBxRect<int>(0, 0, 1, 1), 9);
    EXPECT_EQ(b.At(0, 0), 9);
    EXPECT_EQ(b.At(1, 0), 0);
    CBxPicBufAPI::Copy(b.p, a.p);
    EXPECT_EQ(b.Bytes(), a.Bytes());

    // Rectangle to the corner, frame, block between positions, move in place.
    Pic s(10, 10, 1, 8);
    s.Pattern();
    Pic d(10, 10, 1, 8);
    CBxPicBufAPI::SetConst(d.p, kSentinel);
    // The source rectangle is 2 by 2 and lands at (0, 0), so column 2 is the first one left
    // untouched.
    CBxPicBufAPI::Copy(d.p, s.p, CBxRect<int>(3, 4, 5, 6));
    EXPECT_EQ(d.At(0, 0), s.At(3, 4));
    EXPECT_EQ(d.At(1, 1), s.At(4, 5));
    EXPECT_EQ(d.At(2, 0), kSentinel);

    CBxPicBufAPI::SetConst(d.p, kSentinel);
    // Pixels of the outer rectangle outside the inner one keep their positions. (5, 1) lies above
    // the hole, (9, 5) to its right, and (2, 2) is the hole's first pixel.
    CBxPicBufAPI::Copy(d.p, s.p, CBxRect<int>(0, 0, 10, 10), CBxRect<int>(2, 2, 8, 8));
    EXPECT_EQ(d.At(5, 1), s.At(5, 1));
    EXPECT_EQ(d.At(9, 5), s.At(9, 5));
    EXPECT_EQ(d.At(2, 2), kSentinel);

    CBxPicBufAPI::SetConst(d.p, kSentinel);
    // The destination point comes before the source point. A 3 by 2 block from (4, 5) ends at (6,
    // 6), which lands on (2, 2).
    CBxPicBufAPI::CopyRect(d.p, s.p, CBxPoint<int>(0, 1), CBxPoint<int>(4, 5), CBxSize<int>(3, 2));
    EXPECT_EQ(d.At(0, 1), s.At(4, 5));
    EXPECT_EQ(d.At(2, 2), s.At(6, 6));
    EXPECT_EQ(d.At(3, 1), kSentinel);

    const unsigned char row0 = s.At(2, 0);
    // Source rows 0 to 2 and destination rows 1 to 3 overlap in the same picture. The pattern puts
    // 3 at (2, 0), so (2, 1) must become 3; with the two points swapped it would receive 23 from
    // (2, 2).
    CBxPicBufAPI::Copy(s.p, CBxPoint<int>(0, 1), CBxPoint<int>(0, 0), CBxSize<int>(4, 3));
    EXPECT_EQ(s.At(2, 1), row0);

    Pic over(1, 1, 1, 8);
    over.At(0, 0) = 10;
    Pic under(1, 1, 1, 8);
    under.At(0, 0) = 21;
    // Half of 10 plus half of 21 is 15.5, and the expected 15 requires the fraction to be dropped.
    CBxPicBufAPI::TransparentCopy(over.p, under.p, CBxRect<int>(0, 0, 1, 1), 0.5);
    EXPECT_EQ(over.At(0, 0), 15);
}

TEST(HostFamilies, PictureMap)
{
    const CBxPicMap identity;
    double x = 0, y = 0;
    // An integer destination pixel stands for its centre, hence 3 gives 3.5. The way back takes
    // the pixel containing the position, so 3.5 gives 3 again.
    identity.MapPointDstToSrc(&x, &y, 3, 4);
    EXPECT_EQ(x, 3.5);
    EXPECT_EQ(y, 4.5);
    int i = -1, j = -1;
    identity.MapPointSrcToDst(&i, &j, 3.5, 4.5);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, 4);

    // Starting from a different map shows that Compute replaces all four fields compared below and
    // keeps nothing of the earlier values.
    CBxPicMap m(7, 7, 1, 1, 30, 2);
    m.Compute(0, 0, 0.5, 0.5, 0, 1);
    EXPECT_EQ(m.dX0, identity.dX0);
    EXPECT_EQ(m.dY0, identity.dY0);
    EXPECT_EQ(m.dCos, identity.dCos);
    EXPECT_EQ(m.dSin, identity.dSin);
}

// With the identity map every kernel copies the pixels it writes; it keeps a
// margin of untouched pixels as wide as its reach beyond the centre tap.
TEST(HostFamilies, ResamplingKernelsCopyUnderTheIdentityMap)
{
    using Kernel = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);
    const struct {
        const char* name;
        Kernel kernel;
        int margin;
    } kKernels[] = {
        {"TransformConstant", &CBxPicBufAPI::TransformConstant, 0},
        {"TransformConstantFast", &CBxPicBufAPI::TransformConstantFast, 0},
        {"TransformBilinear", &CBxPicBufAPI::TransformBilinear, 1},
        {"TransformBilinearFast", &CBxPicBufAPI::TransformBilinearFast, 1},
        {"TransformBicubic", &CBxPicBufAPI::TransformBicubic, 2},
        {"TransformBicubicFast", &CBxPicBufAPI::TransformBicubicFast, 2},
    };
    Pic src(8, 8, 1, 8);
    src.Pattern();
    Pic dst(8, 8, 1, 8);
    for (const auto& k : kKernels) {
        SCOPED_TRACE(k.name);
        // Without this reset, pixels written by the previous kernel would pass for output of the
        // current one.
        CBxPicBufAPI::SetConst(dst.p, kSentinel);
        k.kernel(dst.p, src.p, CBxPicMap());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // A margin of 2 leaves columns and rows 2 to 5, so 16 pixels must be copied and
                // the other 48 must still hold the sentinel.
                const bool inner = x >= k.margin && x < 8 - k.margin && y >= k.margin && y < 8 - k.margin;
                ASSERT_EQ(dst.At(x, y), inner ? src.At(x, y) : kSentinel) << "at " << x << ", " << y;
            }
    }
}

TEST(HostFamilies, TransformIntoARectangleAndAFrame)
{
    Pic src(8, 8, 1, 8);
    src.Pattern();
    Pic dst(8, 8, 1, 8);
    CBxPicBufAPI::SetConst(dst.p, kSentinel);
    // Unlike the rectangle Copy above, the result stays at the rectangle's own position. The last
    // pixel written is (5, 4), as right and bottom are exclusive.
    CBxPicBufAPI::Transform(dst.p, CBxRect<int>(2, 1, 6, 5), src.p, CBxPicMap(), eBxConstant, false);
    EXPECT_EQ(dst.At(2, 1), src.At(2, 1));
    EXPECT_EQ(dst.At(5, 4), src.At(5, 4));
    EXPECT_EQ(dst.At(1, 1), kSentinel);
    EXPECT_EQ(dst.At(2, 5), kSentinel);

    CBxPicBufAPI::SetConst(dst.p, kSentinel);
    CBxPicBufAPI::Transform(dst.p, CBxRect<int>(0, 0, 8, 8), CBxRect<int>(2, 2, 6, 6), src.p, CBxPicMap(),
                            eBxConstant, true);
    EXPECT_EQ(dst.At(0, 0), src.At(0, 0));
    EXPECT_EQ(dst.At(7, 4), src.At(7, 4));
    EXPECT_EQ(dst.At(4, 6), src.At(4, 6));
    EXPECT_EQ(dst.At(2, 2), kSentinel);
    EXPECT_EQ(dst.At(5, 5), kSentinel);
}

TEST(HostFamilies, Drawing)
{
    const CBxColor c(10, 20, 30);
    const CBxColor border(1, 2, 3);
    Pic rgb(30, 20, 3, 8);
    // Colour bytes lie in memory as blue, green, red, so component 0 is compared with b.
    auto isColour = [&](int x, int y, const CBxColor& k) {
        return rgb.At(x, y, 0) == k.b && rgb.At(x, y, 1) == k.g && rgb.At(x, y, 2) == k.r;
    };

    CBxPicBufAPI::Zero(rgb.p);
    CBxPicBufAPI::FillRect(rgb.p, CBxRect<int>(-5, -5, 2, 2), c);
    EXPECT_TRUE(isColour(1, 1, c));
    EXPECT_FALSE(isColour(2, 1, c));

    CBxPicBufAPI::Zero(rgb.p);
    // The border lies outside the rectangle: two pixels wide, it starts at (8, 8) and ends at (21,
    // 16), leaving (10, 10) unpainted.
    CBxPicBufAPI::DrawRectBorder(rgb.p, CBxRect<int>(10, 10, 20, 15), 2, c);
    EXPECT_TRUE(isColour(8, 8, c));
    EXPECT_TRUE(isColour(21, 16, c));
    EXPECT_FALSE(isColour(10, 10, c));

    CBxPicBufAPI::Zero(rgb.p);
    // The size 3 counts the centre, so the fill reaches two pixels each way, from 8 to 12. The
    // border of 1 then occupies 7 and 13.
    CBxPicBufAPI::DrawRectPoint(rgb.p, 10, 10, 3, 1, c, border);
    EXPECT_TRUE(isColour(8, 8, c));
    EXPECT_TRUE(isColour(12, 12, c));
    EXPECT_TRUE(isColour(7, 7, border));
    EXPECT_TRUE(isColour(13, 10, border));
    EXPECT_FALSE(isColour(14, 10, border));

    CBxPicBufAPI::Zero(rgb.p);
    // Width 2 paints 2 * 2 - 1 = 3 rows, 4 to 6, over columns 2 to 6 with both ends included: 15
    // pixels. Counting over the whole picture also catches paint outside the line.
    CBxPicBufAPI::DrawLine(rgb.p, 2, 5, 6, 5, 2, c);
    int painted = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            painted += isColour(x, y, c) ? 1 : 0;
    EXPECT_EQ(painted, 15);
    EXPECT_TRUE(isColour(2, 4, c));
    EXPECT_TRUE(isColour(6, 6, c));

    // One-byte pictures take the largest of the colour's bytes.
    const CBxColor grey(10, 200, 30);
    Pic g(30, 20, 1, 8);
    CBxPicBufAPI::Zero(g.p);
    // At column 1 the exact height is 0.5, and the zero expected at (1, 0) means the line does not
    // take row 0 there.
    CBxPicBufAPI::DrawLine(g.p, 0, 0, 4, 2, grey);
    EXPECT_EQ(g.At(0, 0), 200);
    EXPECT_EQ(g.At(2, 1), 200);
    EXPECT_EQ(g.At(4, 2), 200);
    EXPECT_EQ(g.At(1, 0), 0);

    CBxPicBufAPI::Zero(g.p);
    // Only the stretch between the second and third points is drawn, both ends included. All four
    // points share row 10, so the curve must not leave it.
    CBxPicBufAPI::DrawSplineSegment(g.p, CBxPoint<int>(0, 10), CBxPoint<int>(10, 10), CBxPoint<int>(20, 10),
                                    CBxPoint<int>(30, 10), grey);
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(g.At(x, 10), x >= 10 && x <= 20 ? 200 : 0) << "column " << x;
    EXPECT_EQ(g.At(15, 9), 0);
}

TEST(HostFamilies, ConversionAndArithmetic)
{
    Pic acc(2, 1, 1, 8);
    acc.At(0, 0) = 100;
    acc.At(1, 0) = 200;
    Pic addend(2, 1, 1, 8);
    CBxPicBufAPI::SetConst(addend.p, 100);
    // Sums saturate instead of wrapping: 200 + 100 is stored as 255, not 44.
    CBxPicBufAPI::Plus(acc.p, addend.p);
    EXPECT_EQ(acc.At(0, 0), 200);
    EXPECT_EQ(acc.At(1, 0), 255);

    Pic deep(3, 1, 1, 8);
    deep.At(0, 0) = 0;
    deep.At(1, 0) = 1;
    deep.At(2, 0) = 255;
    // The conversion changes the picture in place and returns 0 on success. Going from 8 to 16
    // bits multiplies by 256, so 255 becomes 65280 and not 65535.
    ASSERT_EQ(CBxPicBufAPI::ConvertBpcComp(deep.p, 16, 1), 0);
    ASSERT_NE(deep.p.pData, nullptr);
    EXPECT_EQ(deep.p.nBpc, 16u);
    unsigned short words[3];
    std::memcpy(words, deep.p.pData, sizeof words);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 256);
    EXPECT_EQ(words[2], 65280);

    Pic rgb(2, 1, 3, 8);
    const unsigned char bgr[6] = {10, 20, 30, 0, 0, 255};
    std::memcpy(rgb.p.pData, bgr, sizeof bgr);
    Pic yuv(2, 1, 3, 8);
    // The expected bytes are luma, red difference, blue difference. For the first pixel 0.299 * 30
    // + 0.587 * 20 + 0.114 * 10 = 21.85, stored as 22.
    ASSERT_EQ(CBxPicBufAPI::ConvertRGBtoYUV(yuv.p, rgb.p), 0);
    EXPECT_EQ(yuv.Bytes(), (std::vector<unsigned char>{22, 134, 121, 76, 255, 85}));
    Pic back(2, 1, 3, 8);
    // Rounding to bytes makes the round trip inexact: pure red comes back as 254.
    ASSERT_EQ(CBxPicBufAPI::ConvertYUVtoRGB(back.p, yuv.p), 0);
    EXPECT_EQ(back.Bytes(), (std::vector<unsigned char>{10, 20, 30, 0, 0, 254}));

    Pic plane(2, 1, 1, 8);
    ASSERT_EQ(CBxPicBufAPI::ExtractComponent(plane.p, 2, rgb.p), 0);
    EXPECT_EQ(plane.Bytes(), (std::vector<unsigned char>{30, 255}));
    // Component indices start at 0, so 3 is out of range for three components and the call reports
    // 1. The insertion below relies on plane still holding the red bytes.
    EXPECT_EQ(CBxPicBufAPI::ExtractComponent(plane.p, 3, rgb.p), 1);
    ASSERT_EQ(CBxPicBufAPI::InsertComponent(rgb.p, 1, plane.p), 0);
    EXPECT_EQ(rgb.Bytes(), (std::vector<unsigned char>{10, 30, 30, 0, 255, 255}));
}

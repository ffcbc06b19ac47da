/*
 * Checks the fill and copy calls of CBxPicBufAPI byte by byte, on whole pictures and on
 * rectangles. The pattern is mostly the same: snapshot the bytes, work out the expected result by
 * hand from stride and pixel size, make the call, then compare the entire buffer so that a stray
 * write outside the target shows up too. Whole-picture calls treat the buffer as a flat run of
 * bytes, whereas rectangle calls depend on the pixel format and leave the picture unchanged for
 * formats they don't support.
 */
#include "BxPicBufAPI.h"
#include "Pictures.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>
#include <vector>

using bxpicbuf::test::OwnedPic;

namespace {

// Expects every byte of pic to equal `before`, except the bytes of the pixel
// rectangle r (columns left..right-1, rows top..bottom-1 of B-byte pixels),
// which must satisfy inside(offset).
template <class Inside>
void ExpectOnlyRect(const OwnedPic& pic, const std::vector<unsigned char>& before, CBxRect<int> r, int bytesPerPixel,
                    Inside inside)
{
    const std::vector<unsigned char> after = pic.Bytes();
    for (int i = 0; i < pic.pic.nSize; ++i) {
        const int y = i / pic.pic.nStride;
        // Maps a byte back to its pixel: with a stride of 21 and 3-byte pixels, byte 45 is row 2,
        // column (45 - 42) / 3 = 1. Padding at a row's end would count as columns past the width,
        // so it must stay unchanged as well.
        const int x = (i % pic.pic.nStride) / bytesPerPixel;
        if (y >= r.top && y < r.bottom && x >= r.left && x < r.right)
            inside(i, after[i]);
        else
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the rectangle changed";
    }
}

}  // namespace

TEST(WholeFill, SetsEveryByteWhateverTheFormat)
{
    OwnedPic g16(5, 3, 1, 16);
    CBxPicBufAPI::SetConst(g16.pic, 1);
    // The constant is a byte value, not a sample value: two bytes of 1 read as 0x0101 = 257.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(g16.Get<std::uint16_t>(x, y), 257);

    OwnedPic g32(4, 2, 1, 32);
    CBxPicBufAPI::SetConst(g32.pic, 1);
    float one;
    const unsigned char ones[4] = {1, 1, 1, 1};
    std::memcpy(&one, ones, 4);
    EXPECT_EQ(std::memcmp(g32.pic.pData, std::vector<float>(8, one).data(), 32), 0);

    OwnedPic g64(3, 3, 1, 64);
    CBxPicBufAPI::SetConst(g64.pic, 64);
    // Eight bytes of 64 (0x40) form the double 0x4040404040404040, which is 32 * (1 + 4/255) =
    // 32.50196...
    EXPECT_EQ(g64.Get<double>(2, 2), 32.501960784313724);
    CBxPicBufAPI::Zero(g64.pic);
    EXPECT_EQ(g64.Bytes(), std::vector<unsigned char>(72, 0));

    // A record of no format is filled as plain bytes too.
    OwnedPic odd(3, 2, 2, 20);
    CBxPicBufAPI::SetConst(odd.pic, 0xAB);
    EXPECT_EQ(odd.Bytes(), std::vector<unsigned char>(36, 0xAB));
}

TEST(WholeFill, RecordWithoutBlockIsLeftAlone)
{
    SBxPicBuf p;
    CBxPicBufAPI::Init(p);
    // The record claims 100 bytes but has no block, so a call that trusted nSize alone would write
    // through a null pointer.
    p.nSize = 100;
    CBxPicBufAPI::SetConst(p, 3);
    CBxPicBufAPI::Zero(p);
    SBxPicBuf q;
    CBxPicBufAPI::Init(q);
    CBxPicBufAPI::Copy(q, p);
    EXPECT_EQ(p.pData, nullptr);
}

struct RectFillCase
{
    int comp, bpc, bytesPerPixel;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter, so it must stay in the namespace of the struct.
void PrintTo(const RectFillCase& c, std::ostream* os) { *os << c.comp << " components of " << c.bpc << " bits"; }

// Instantiated below as Formats/RectFill; the plain TEST(RectFill, ...) cases form a separate
// suite and don't use this fixture.
class RectFill : public ::testing::TestWithParam<RectFillCase>
{};

TEST_P(RectFill, SetsOnlyTheRectangle)
{
    const RectFillCase c = GetParam();
    OwnedPic pic(7, 5, c.comp, c.bpc, 3);
    const CBxRect<int> r(1, 2, 5, 4);
    const std::vector<unsigned char> before = pic.Bytes();
    CBxPicBufAPI::SetConst(pic.pic, r, 0x5A);
    ExpectOnlyRect(pic, before, r, c.bytesPerPixel, [](int i, unsigned char v) { ASSERT_EQ(v, 0x5A) << i; });
    CBxPicBufAPI::Zero(pic.pic, r);
    // Still compared with the bytes from before the first fill: neither call may have touched the
    // outside.
    ExpectOnlyRect(pic, before, r, c.bytesPerPixel, [](int i, unsigned char v) { ASSERT_EQ(v, 0) << i; });
}

INSTANTIATE_TEST_SUITE_P(Formats, RectFill,
                         ::testing::Values(RectFillCase{1, 8, 1}, RectFillCase{3, 8, 3}, RectFillCase{1, 64, 8}));

TEST(RectFill, Rgb8RectangleSetsItsBytes)
{
    OwnedPic pic(4, 3, 3, 8, 5);
    std::vector<unsigned char> expect = pic.Bytes();
    CBxPicBufAPI::SetConst(pic.pic, CBxRect<int>(1, 0, 3, 2), 9);
    for (int row = 0; row < 2; ++row)
        for (int b = 3; b <= 8; ++b)
            expect[row * 12 + b] = 9;
    EXPECT_EQ(pic.Bytes(), expect);
}

TEST(RectFill, UnsupportedFormatsAndEmptyRectanglesChangeNothing)
{
    const struct
    {
        int comp, bpc;
    } formats[] = {{1, 16}, {3, 12}, {1, 32}, {3, 32}, {3, 64}};
    for (const auto& f : formats) {
        OwnedPic pic(4, 4, f.comp, f.bpc);
        const std::vector<unsigned char> before = pic.Bytes();
        CBxPicBufAPI::SetConst(pic.pic, CBxRect<int>(0, 0, 2, 2), 9);
        CBxPicBufAPI::Zero(pic.pic, CBxRect<int>(0, 0, 2, 2));
        EXPECT_EQ(pic.Bytes(), before) << f.bpc << " bits, " << f.comp << " components";
    }
    OwnedPic pic(4, 4, 1, 8);
    const std::vector<unsigned char> before = pic.Bytes();
    // No width, no height, and a left edge beyond the right one: all three count as empty.
    for (const CBxRect<int>& r : {CBxRect<int>(2, 0, 2, 4), CBxRect<int>(0, 3, 4, 3), CBxRect<int>(3, 0, 1, 4)})
        CBxPicBufAPI::SetConst(pic.pic, r, 1);
    EXPECT_EQ(pic.Bytes(), before);
}

TEST(RectFill, Gray64SubPictureFillsOnlyItsWindow)
{
    OwnedPic parent(6, 5, 1, 64, 8);
    SBxPicBuf sub;
    CBxPicBufAPI::Init(sub);
    CBxPicBufAPI::SubPic(sub, parent.pic, CBxRect<int>(2, 1, 5, 4));
    const std::vector<unsigned char> before = parent.Bytes();
    // The rectangle is relative to the window, whose corner is (2, 1) in the parent, so (0, 0, 3,
    // 3) covers the parent's (2, 1, 5, 4). The window shares the parent's memory, which is why the
    // check reads the parent.
    CBxPicBufAPI::SetConst(sub, CBxRect<int>(0, 0, 3, 3), 64);
    ExpectOnlyRect(parent, before, CBxRect<int>(2, 1, 5, 4), 8, [](int i, unsigned char v) { ASSERT_EQ(v, 64) << i; });
}

TEST(WholeCopy, CopiesTheSmallerSize)
{
    OwnedPic big(10, 10, 1, 8, 1);
    OwnedPic small(6, 10, 1, 8, 2);
    std::vector<unsigned char> expect = big.Bytes();
    // The copy ignores row widths: the 60 source bytes run on without a break and fill the first
    // six 10-byte rows, so the source's second row starts at column 6 of the first.
    std::memcpy(expect.data(), small.pic.pData, 60);
    CBxPicBufAPI::Copy(big.pic, small.pic);
    EXPECT_EQ(big.Bytes(), expect);

    OwnedPic big2(10, 10, 1, 8, 3);
    OwnedPic small2(6, 10, 1, 8, 4);
    std::vector<unsigned char> expect2(big2.pic.pData, big2.pic.pData + 60);
    CBxPicBufAPI::Copy(small2.pic, big2.pic);
    EXPECT_EQ(small2.Bytes(), expect2);
}

struct RectCopyCase
{
    int comp, bpc, bytesPerPixel;
};

void PrintTo(const RectCopyCase& c, std::ostream* os) { *os << c.comp << " components of " << c.bpc << " bits"; }

class RectCopy : public ::testing::TestWithParam<RectCopyCase>
{};

TEST_P(RectCopy, CutsTheRectangleToTheCorner)
{
    const RectCopyCase c = GetParam();
    OwnedPic src(7, 6, c.comp, c.bpc, 11);
    OwnedPic dst(5, 4, c.comp, c.bpc, 12);
    const CBxRect<int> r(2, 3, 5, 5);
    // Starting from the destination's own bytes makes the comparison cover what lies beyond the 3
    // x 2 pixels copied, too.
    std::vector<unsigned char> expect = dst.Bytes();
    for (int k = 0; k < 2; ++k)
        std::memcpy(&expect[k * dst.pic.nStride], src.pic.pData + (3 + k) * src.pic.nStride + 2 * c.bytesPerPixel,
                    3 * c.bytesPerPixel);
    CBxPicBufAPI::Copy(dst.pic, src.pic, r);
    EXPECT_EQ(dst.Bytes(), expect);
}

// Copying takes more formats than filling: one 16-bit or 32-bit component and three 32-bit ones
// work here but are ignored by the rectangle fill. Samples of 10 bits occupy 2 bytes.
INSTANTIATE_TEST_SUITE_P(Formats, RectCopy,
                         ::testing::Values(RectCopyCase{1, 8, 1}, RectCopyCase{3, 8, 3}, RectCopyCase{1, 16, 2},
                                           RectCopyCase{1, 10, 2}, RectCopyCase{3, 16, 6}, RectCopyCase{1, 32, 4},
                                           RectCopyCase{3, 32, 12}, RectCopyCase{1, 64, 8}));

TEST(RectCopy, Rgb8WorkedExample)
{
    OwnedPic src(6, 5, 3, 8, 21);
    OwnedPic dst(3, 2, 3, 8, 22);
    CBxPicBufAPI::Copy(dst.pic, src.pic, CBxRect<int>(2, 3, 5, 5));
    for (int row = 0; row < 2; ++row)
        for (int b = 0; b <= 8; ++b)
            EXPECT_EQ(dst.pic.pData[row * 9 + b], src.pic.pData[(3 + row) * 18 + 6 + b]);
}

TEST(RectCopy, EmptyRectangleOrUnsupportedFormatChangesNothing)
{
    OwnedPic src(4, 4, 1, 8, 1);
    OwnedPic dst(4, 4, 1, 8, 2);
    const std::vector<unsigned char> before = dst.Bytes();
    CBxPicBufAPI::Copy(dst.pic, src.pic, CBxRect<int>(0, 0, 0, 4));
    CBxPicBufAPI::Copy(dst.pic, src.pic, CBxRect<int>(0, 2, 4, 2));
    EXPECT_EQ(dst.Bytes(), before);

    OwnedPic src3(4, 4, 3, 64, 1);
    OwnedPic dst3(4, 4, 3, 64, 2);
    const std::vector<unsigned char> before3 = dst3.Bytes();
    // The rectangle is valid here, so the format alone must stop the copy.
    CBxPicBufAPI::Copy(dst3.pic, src3.pic, CBxRect<int>(0, 0, 2, 2));
    EXPECT_EQ(dst3.Bytes(), before3);
}

TEST(RectCopy, PictureCanBeItsOwnSource)
{
    OwnedPic pic(6, 5, 1, 8, 4);
    const OwnedPic& cpic = pic;
    std::vector<unsigned char> old = cpic.Bytes();
    std::vector<unsigned char> expect = old;
    // Row 2 is both the first row read and the last one written. Copying from the bottom up would
    // overwrite bytes 12 to 15 before bytes 13 to 16 are read, so the expected values come from
    // the snapshot.
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 4; ++x)
            expect[k * 6 + x] = old[(2 + k) * 6 + 1 + x];
    CBxPicBufAPI::Copy(pic.pic, pic.pic, CBxRect<int>(1, 2, 5, 5));
    EXPECT_EQ(pic.Bytes(), expect);
}

/*
 * Checks the copies that place pixels by position: a frame between two rectangles, a block between
 * two pictures, and a block moved within one picture. A test takes the bytes beforehand, works out
 * the expected buffer with plain loops or memcpy, makes the call and compares the whole buffer, so
 * a stray write outside the target shows up as well as a wrong pixel. The in-place tests share one
 * helper, which reads its expected cells from an untouched copy so that overlap cannot disturb
 * them.
 */
#include "BxPicBufAPI.h"
#include "Pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using bxpicbuf::test::OwnedPic;

TEST(FrameCopy, CopiesTheFrameAndNothingInside)
{
    OwnedPic src(12, 11, 1, 8, 1);
    OwnedPic dst(12, 11, 1, 8, 2);
    const std::vector<unsigned char> s = src.Bytes();
    const std::vector<unsigned char> d = dst.Bytes();
    CBxPicBufAPI::Copy(dst.pic, src.pic, CBxRect<int>(0, 0, 10, 10), CBxRect<int>(2, 2, 8, 8));
    const std::vector<unsigned char> out = dst.Bytes();
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 12; ++x) {
            // Right and bottom edges are exclusive, so columns 10 and 11 and row 10 lie outside
            // the outer rectangle and must keep the destination's bytes.
            const bool inOuter = x < 10 && y < 10;
            const bool inInner = x >= 2 && x < 8 && y >= 2 && y < 8;
            const int i = y * 12 + x;
            EXPECT_EQ(out[i], inOuter && !inInner ? s[i] : d[i]) << x << "," << y;
        }
}

TEST(FrameCopy, DegenerateInnerRectangles)
{
    OwnedPic src(10, 10, 3, 16, 1);
    OwnedPic dst(10, 10, 3, 16, 2);
    const std::vector<unsigned char> before = dst.Bytes();
    // With inner equal to outer the frame holds no pixels, so the destination must stay as it was.
    CBxPicBufAPI::Copy(dst.pic, src.pic, CBxRect<int>(1, 1, 9, 9), CBxRect<int>(1, 1, 9, 9));
    EXPECT_EQ(dst.Bytes(), before);

    // An empty inner rectangle: the top and bottom bands cover all of the outer one.
    CBxPicBufAPI::Copy(dst.pic, src.pic, CBxRect<int>(0, 0, 10, 10), CBxRect<int>(5, 5, 5, 5));
    // The split falls at row 5: rows 0 to 4 form the top band and rows 5 to 9 the bottom one,
    // which leaves no side bands.
    EXPECT_EQ(dst.Bytes(), src.Bytes());
}

TEST(FrameCopy, UnsupportedFormatChangesNothing)
{
    // Both pictures have the same size and layout, which leaves the format, three components of 64
    // bits, as the reason for the call to do nothing.
    OwnedPic src(6, 6, 3, 64, 1);
    OwnedPic dst(6, 6, 3, 64, 2);
    const std::vector<unsigned char> before = dst.Bytes();
    CBxPicBufAPI::Copy(dst.pic, src.pic, CBxRect<int>(0, 0, 6, 6), CBxRect<int>(2, 2, 4, 4));
    EXPECT_EQ(dst.Bytes(), before);
}

TEST(CopyRect, MovesABlockBetweenPositions)
{
    OwnedPic src(8, 8, 3, 16, 5);
    OwnedPic dst(4, 4, 3, 16, 6);
    std::vector<unsigned char> expect = dst.Bytes();
    // A pixel takes 6 bytes, so rows are 4 * 6 = 24 bytes apart in the destination and 8 * 6 = 48
    // in the source. Source column 4 starts at byte 24 of its row, and 3 pixels make 18 bytes.
    for (int i = 0; i < 2; ++i)
        std::memcpy(&expect[(1 + i) * 24], src.pic.pData + (5 + i) * 48 + 24, 18);
    CBxPicBufAPI::CopyRect(dst.pic, src.pic, CBxPoint<int>(0, 1), CBxPoint<int>(4, 5), CBxSize<int>(3, 2));
    EXPECT_EQ(dst.Bytes(), expect);
}

TEST(CopyRect, ThroughEachStrideIntoASubPicture)
{
    OwnedPic src(5, 4, 1, 8, 7);
    OwnedPic parent(9, 7, 1, 8, 8);
    SBxPicBuf window;
    CBxPicBufAPI::Init(window);
    // The window shares the parent's memory and its 9-byte stride, while the source rows are 5
    // bytes apart; using one stride for both would misplace the second row.
    CBxPicBufAPI::SubPic(window, parent.pic, CBxRect<int>(3, 2, 8, 6));
    std::vector<unsigned char> expect = parent.Bytes();
    // Window offset and destination point add up: the first pixel goes to parent row 2 + 1, column
    // 3 + 0, byte 30, and comes from source byte 1.
    for (int i = 0; i < 3; ++i)
        for (int x = 0; x < 4; ++x)
            expect[(2 + 1 + i) * 9 + 3 + x] = src.pic.pData[i * 5 + 1 + x];
    CBxPicBufAPI::CopyRect(window, src.pic, CBxPoint<int>(0, 1), CBxPoint<int>(1, 0), CBxSize<int>(4, 3));
    EXPECT_EQ(parent.Bytes(), expect);
}

TEST(CopyRect, EmptySizesAndUnsupportedFormatsChangeNothing)
{
    OwnedPic src(4, 4, 1, 32, 1);
    OwnedPic dst(4, 4, 1, 32, 2);
    const std::vector<unsigned char> before = dst.Bytes();
    CBxPicBufAPI::CopyRect(dst.pic, src.pic, CBxPoint<int>(0, 0), CBxPoint<int>(0, 0), CBxSize<int>(0, 3));
    CBxPicBufAPI::CopyRect(dst.pic, src.pic, CBxPoint<int>(0, 0), CBxPoint<int>(0, 0), CBxSize<int>(3, 0));
    CBxPicBufAPI::CopyRect(dst.pic, src.pic, CBxPoint<int>(0, 0), CBxPoint<int>(0, 0), CBxSize<int>(3, -1));
    EXPECT_EQ(dst.Bytes(), before);

    // The size is valid here, so two 8-bit components alone must stop the copy.
    OwnedPic src2(4, 4, 2, 8, 1);
    OwnedPic dst2(4, 4, 2, 8, 2);
    const std::vector<unsigned char> before2 = dst2.Bytes();
    CBxPicBufAPI::CopyRect(dst2.pic, src2.pic, CBxPoint<int>(0, 0), CBxPoint<int>(0, 0), CBxSize<int>(2, 2));
    EXPECT_EQ(dst2.Bytes(), before2);
}

namespace {

// The in-place move must equal copying the block aside and writing it back.
template <class T> void ExpectMoveAsIfBuffered(int w, int h, CBxPoint<int> d, CBxPoint<int> s, CBxSize<int> z, int bpc)
{
    // T must be as wide as bpc, since the cells are copied out as w * h values with no gaps
    // between rows.
    OwnedPic pic(w, h, 1, bpc, 99);
    std::vector<T> cells(static_cast<std::size_t>(w * h));
    std::memcpy(cells.data(), pic.pic.pData, cells.size() * sizeof(T));
    std::vector<T> expect = cells;
    for (int i = 0; i < z.cy; ++i)
        for (int x = 0; x < z.cx; ++x)
            expect[(d.y + i) * w + d.x + x] = cells[(s.y + i) * w + s.x + x];
    CBxPicBufAPI::Copy(pic.pic, d, s, z);
    EXPECT_EQ(std::memcmp(pic.pic.pData, expect.data(), expect.size() * sizeof(T)), 0)
        << "move (" << s.x << "," << s.y << ") -> (" << d.x << "," << d.y << ")";
}

}  // namespace

TEST(InPlaceMove, EveryOverlapDirection)
{
    // The 5 x 4 block just fits the 9 x 8 picture at the extremes: at a shift of +2 it ends at
    // column 9 and row 8. Shifts of at most 2 keep source and target overlapping, and the pass
    // with both at 0 covers a move onto itself.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const CBxPoint<int> s(2, 2);
            const CBxPoint<int> d(2 + dx, 2 + dy);
            ExpectMoveAsIfBuffered<unsigned char>(9, 8, d, s, CBxSize<int>(5, 4), 8);
            ExpectMoveAsIfBuffered<double>(9, 8, d, s, CBxSize<int>(5, 4), 64);
        }
}

TEST(InPlaceMove, WorkedExamples)
{
    // Moving down one row overwrites row 1, itself a source row, so row order matters; the second
    // case overlaps inside a single row, and the third moves up and left.
    ExpectMoveAsIfBuffered<unsigned char>(4, 4, CBxPoint<int>(0, 1), CBxPoint<int>(0, 0), CBxSize<int>(4, 3), 8);
    ExpectMoveAsIfBuffered<unsigned char>(6, 3, CBxPoint<int>(1, 2), CBxPoint<int>(0, 2), CBxSize<int>(5, 1), 8);
    ExpectMoveAsIfBuffered<double>(3, 3, CBxPoint<int>(0, 0), CBxPoint<int>(1, 1), CBxSize<int>(2, 2), 64);
}

TEST(InPlaceMove, EqualPointsEmptySizesAndOtherFormatsChangeNothing)
{
    const struct
    {
        int comp, bpc;
    } formats[] = {{1, 16}, {3, 8}, {1, 32}};
    for (const auto& f : formats) {
        OwnedPic pic(5, 5, f.comp, f.bpc);
        const std::vector<unsigned char> before = pic.Bytes();
        CBxPicBufAPI::Copy(pic.pic, CBxPoint<int>(0, 0), CBxPoint<int>(1, 1), CBxSize<int>(2, 2));
        EXPECT_EQ(pic.Bytes(), before);
    }
    OwnedPic pic(5, 5, 1, 8);
    const std::vector<unsigned char> before = pic.Bytes();
    // In a supported format, equal points, a zero width and a negative height must each leave the
    // picture alone.
    CBxPicBufAPI::Copy(pic.pic, CBxPoint<int>(1, 1), CBxPoint<int>(1, 1), CBxSize<int>(2, 2));
    CBxPicBufAPI::Copy(pic.pic, CBxPoint<int>(0, 0), CBxPoint<int>(1, 1), CBxSize<int>(0, 2));
    CBxPicBufAPI::Copy(pic.pic, CBxPoint<int>(0, 0), CBxPoint<int>(1, 1), CBxSize<int>(2, -2));
    EXPECT_EQ(pic.Bytes(), before);
}

TEST(InPlaceMove, LongRowsJustAheadOfTheirSourceModulo4096)
{
    // Rows 4096 bytes apart: moving by one row and a few bytes puts each
    // destination row a few bytes after its source in the low address bits,
    // where rows are copied from the end backwards.
    ExpectMoveAsIfBuffered<double>(512, 6, CBxPoint<int>(1, 1), CBxPoint<int>(0, 0), CBxSize<int>(101, 4), 64);
    // Here the block moves up two rows and 3 doubles right, so its low address bits are 24 bytes
    // ahead although it lies earlier in memory; 3 + 509 reaches the row's end.
    ExpectMoveAsIfBuffered<double>(512, 6, CBxPoint<int>(3, 0), CBxPoint<int>(0, 2), CBxSize<int>(509, 4), 64);
    ExpectMoveAsIfBuffered<unsigned char>(4096, 5, CBxPoint<int>(5, 2), CBxPoint<int>(0, 1), CBxSize<int>(300, 3), 8);
    // The opposite case: the target's low address bits are 250 bytes behind the source's, and the
    // rows do not overlap.
    ExpectMoveAsIfBuffered<unsigned char>(4096, 5, CBxPoint<int>(0, 3), CBxPoint<int>(250, 0), CBxSize<int>(3000, 2),
                                          8);
}

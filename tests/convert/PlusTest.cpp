/*
 * Tests Plus, which adds an addend into an accumulator picture in place. One-component pictures of
 * 8 bits are summed with saturation and those of 64 bits as doubles; the other formats tried here
 * are left unchanged. The tests use no result from the call, so both success and refusal are
 * judged by the pictures' contents afterwards.
 */
#include "ConvertPictures.h"
#include "TestHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace convert_test;

TEST(Plus, Gray8SumsSaturateAt255)
{
    // The pairs sit around the limit: 1 + 254 and 128 + 127 reach exactly 255, 0 + 254 stays below
    // it, and 200 + 100 = 300 is clamped instead of wrapping to 44.
    const std::vector<std::uint8_t> a = {100, 200, 255, 0, 255, 1, 0, 128};
    const std::vector<std::uint8_t> b = {100, 100, 0, 0, 255, 254, 254, 127};
    const std::vector<std::uint8_t> sum = {200, 255, 255, 0, 255, 255, 254, 255};
    Picture acc(4, 2, 1, 8), addend(4, 2, 1, 8);
    SetElements(acc.pic, a);
    SetElements(addend.pic, b);
    const Snapshot addendBefore(addend.pic);

    CBxPicBufAPI::Plus(acc.pic, addend.pic);
    EXPECT_EQ(Elements<std::uint8_t>(acc.pic), sum);
    EXPECT_TRUE(addendBefore.Unchanged(addend.pic));
}

TEST(Plus, Gray64AddsInDoublePrecision)
{
    Picture acc(3, 1, 1, 64), addend(3, 1, 1, 64);
    // The first two sums are exact in binary, so comparing with == is sound. 1e-17 is far below
    // the spacing of doubles near 1.0, so the third sum rounds back to 1.0.
    SetElements<double>(acc.pic, {1.5, 10.0, 1.0});
    SetElements<double>(addend.pic, {2.25, -12.5, 1e-17});
    CBxPicBufAPI::Plus(acc.pic, addend.pic);
    EXPECT_EQ(Elements<double>(acc.pic), (std::vector<double>{3.75, -2.5, 1.0}));
}

TEST(Plus, SamePictureAsBothArgumentsDoublesIt)
{
    Picture gray(3, 1, 1, 8);
    SetElements<std::uint8_t>(gray.pic, {130, 60, 0});
    // Source and destination are the same bytes here, so each pixel must be read before its sum is
    // stored: 130 + 130 = 260 gives 255, and 60 gives 120.
    CBxPicBufAPI::Plus(gray.pic, gray.pic);
    EXPECT_EQ(Elements<std::uint8_t>(gray.pic), (std::vector<std::uint8_t>{255, 120, 0}));

    Picture real(2, 2, 1, 64);
    // 1e300 is beyond the range of float, so a sum taken in single precision would not give 2e300.
    SetElements<double>(real.pic, {0.75, -3.0, 1e300, 0.0});
    CBxPicBufAPI::Plus(real.pic, real.pic);
    EXPECT_EQ(Elements<double>(real.pic), (std::vector<double>{1.5, -6.0, 2e300, 0.0}));
}

// Other accumulator formats, an addend of another format, and an addend
// that lacks a row or a column of the accumulator: nothing is written.
TEST(Plus, LeavesBothPicturesAloneUnlessTheAddendMatchesAndCovers)
{
    struct Case
    {
        const char* what;
        int accW, accH, accComp, accBpc;
        int addW, addH, addComp, addBpc;
    };
    // The last two addends hold six pixels, as the accumulator does, so comparing pixel counts or
    // block sizes would not reveal the missing column or row. Width and height must each be large
    // enough.
    const Case cases[] = {
        {"Rgb8 accumulator", 3, 2, 3, 8, 3, 2, 3, 8},
        {"Gray16 accumulator", 3, 2, 1, 16, 3, 2, 1, 16},
        {"Gray32 accumulator", 3, 2, 1, 32, 3, 2, 1, 32},
        {"Gray8 with a Gray16 addend", 3, 2, 1, 8, 3, 2, 1, 16},
        {"Gray8 with an Rgb8 addend", 3, 2, 1, 8, 3, 2, 3, 8},
        {"Gray64 with a Gray32 addend", 3, 2, 1, 64, 3, 2, 1, 32},
        {"narrower addend", 3, 2, 1, 8, 2, 3, 1, 8},
        {"shorter addend", 3, 2, 1, 64, 6, 1, 1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture acc(c.accW, c.accH, c.accComp, c.accBpc), addend(c.addW, c.addH, c.addComp, c.addBpc);
        FillRandom(acc.pic, 1);
        FillRandom(addend.pic, 2);
        const Snapshot accBefore(acc.pic), addendBefore(addend.pic);
        CBxPicBufAPI::Plus(acc.pic, addend.pic);
        EXPECT_TRUE(accBefore.Unchanged(acc.pic));
        EXPECT_TRUE(addendBefore.Unchanged(addend.pic));
    }
}

TEST(Plus, RecordWithoutBlockIsLeftAlone)
{
    Picture acc(2, 2, 1, 8);
    FillRandom(acc.pic, 3);
    // The copy keeps size and format, so the null block is the one difference from a valid record.
    // It is tried as addend first, then as accumulator.
    SBxPicBuf empty = acc.pic;
    empty.pData = nullptr;
    const Snapshot accBefore(acc.pic);
    CBxPicBufAPI::Plus(acc.pic, empty);
    EXPECT_TRUE(accBefore.Unchanged(acc.pic));
    CBxPicBufAPI::Plus(empty, acc.pic);
    EXPECT_EQ(empty.pData, nullptr);
}

// Pixel (x, y) of the accumulator receives pixel (x, y) of the addend, each
// walked through its own row step; bytes outside the window stay as they were.
TEST(Plus, WindowsAddPixelByPixelAndKeepTheRestOfTheirParents)
{
    for (int bpc : {8, 64}) {
        SCOPED_TRACE(bpc);
        Picture accParent(7, 5, 1, bpc), addParent(6, 4, 1, bpc);
        FillRandom(accParent.pic, 4);
        FillRandom(addParent.pic, 5);
        if (bpc == 64) {  // small finite doubles instead of random bit patterns
            // 35 = 7 * 5 and 24 = 6 * 4 elements fill the whole parents, including the pixels
            // outside the windows.
            for (int i = 0; i < 35; ++i)
                Set<double>(accParent.pic, i, i * 0.25);
            for (int i = 0; i < 24; ++i)
                Set<double>(addParent.pic, i, 100.0 + i);
        }
        SBxPicBuf acc, addend;
        // The rectangle's right and bottom edges are exclusive: columns 2 to 4 and rows 1 to 3
        // make a 3 x 3 window, the same size as the addend's.
        CBxPicBufAPI::SubPic(acc, accParent.pic, CBxRect<int>(2, 1, 5, 4));
        CBxPicBufAPI::SubPic(addend, addParent.pic, CBxRect<int>(1, 1, 4, 4));

        // The same sum on copies with rows back to back.
        Picture flatAcc(3, 3, 1, bpc), flatAdd(3, 3, 1, bpc);
        // The flat sum serves as the reference, so this test checks how windows are addressed; the
        // arithmetic itself is covered by the tests above.
        CopyOut(flatAcc.pic, acc);
        CopyOut(flatAdd.pic, addend);
        CBxPicBufAPI::Plus(flatAcc.pic, flatAdd.pic);

        // This must be computed before the windowed Plus, which changes the parent's bytes that
        // the expectation is built from.
        const std::vector<unsigned char> expected = ParentWithWindow(accParent.pic, acc, flatAcc.pic);
        const Snapshot addBefore(addParent.pic);
        CBxPicBufAPI::Plus(acc, addend);
        EXPECT_EQ(Bytes(accParent.pic), expected);
        EXPECT_TRUE(addBefore.Unchanged(addParent.pic));
    }
}

// A larger addend contributes its top-left corner.
TEST(Plus, LargerAddendGivesItsTopLeftPixels)
{
    Picture acc(2, 2, 1, 8), addend(3, 3, 1, 8);
    SetElements<std::uint8_t>(acc.pic, {1, 2, 3, 4});
    // The 99s mark pixels that must not be used. The second row starts at element 3, giving 3 + 30
    // = 33; reading the addend as one run would add 99 there.
    SetElements<std::uint8_t>(addend.pic, {10, 20, 99, 30, 40, 99, 99, 99, 99});
    CBxPicBufAPI::Plus(acc.pic, addend.pic);
    EXPECT_EQ(Elements<std::uint8_t>(acc.pic), (std::vector<std::uint8_t>{11, 22, 33, 44}));
}

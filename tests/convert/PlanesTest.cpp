/*
 * Tests the two calls that move one component between an interleaved picture and a one-component
 * picture. Both take the destination record first, then the component index, then the source, and
 * return 0 on success or 1 on refusal. The destination must already be a picture of the same
 * width, height and depth, since a mismatch is refused. Expected contents are worked out before or
 * beside each call, and snapshots show which pictures had to stay unchanged.
 */
#include "ConvertPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace convert_test;

TEST(Planes, ExtractTakesOneComponentOfEveryPixel)
{
    Picture rgb(2, 2, 3, 8), plane(2, 2, 1, 8);
    SetElements<std::uint8_t>(rgb.pic, {1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33});
    const Snapshot rgbBefore(rgb.pic);
    // Index k selects element 3 * i + k of pixel i, so index 2 picks elements 2, 5, 8 and 11,
    // which hold 3, 13, 23 and 33.
    ASSERT_EQ(0, CBxPicBufAPI::ExtractComponent(plane.pic, 2, rgb.pic));
    EXPECT_EQ(Elements<std::uint8_t>(plane.pic), (std::vector<std::uint8_t>{3, 13, 23, 33}));  // red
    ASSERT_EQ(0, CBxPicBufAPI::ExtractComponent(plane.pic, 0, rgb.pic));
    EXPECT_EQ(Elements<std::uint8_t>(plane.pic), (std::vector<std::uint8_t>{1, 11, 21, 31}));  // blue
    EXPECT_TRUE(rgbBefore.Unchanged(rgb.pic));
}

TEST(Planes, InsertChangesOnlyThatComponent)
{
    Picture rgb(2, 2, 3, 8), plane(2, 2, 1, 8);
    SetElements<std::uint8_t>(rgb.pic, {1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33});
    SetElements<std::uint8_t>(plane.pic, {90, 91, 92, 93});
    // Plane element i lands on element 3 * i + 1: 90 replaces 2, 91 replaces 12, and the
    // neighbours on both sides keep their values.
    ASSERT_EQ(0, CBxPicBufAPI::InsertComponent(rgb.pic, 1, plane.pic));
    EXPECT_EQ(Elements<std::uint8_t>(rgb.pic),
              (std::vector<std::uint8_t>{1, 90, 3, 11, 91, 13, 21, 92, 23, 31, 93, 33}));
}

// Words and floats move bit for bit, NaN patterns included; a one-component
// picture on the multi-component side is a plane of its own.
TEST(Planes, WordsFloatsAndGrayPicturesMoveBitForBit)
{
    Picture words(3, 1, 3, 16), wordPlane(3, 1, 1, 16);
    // 65535 and 0x8001 have the top bit set and do not fit in a byte, so a narrowed copy would
    // show in the result.
    SetElements<std::uint16_t>(words.pic, {1, 65535, 3, 4, 0x8001, 6, 7, 8, 9});
    ASSERT_EQ(0, CBxPicBufAPI::ExtractComponent(wordPlane.pic, 1, words.pic));
    EXPECT_EQ(Elements<std::uint16_t>(wordPlane.pic), (std::vector<std::uint16_t>{65535, 0x8001, 8}));

    Picture floats(2, 1, 3, 32), floatPlane(2, 1, 1, 32);
    FillRandom(floats.pic, 81);
    const std::vector<std::uint32_t> bits = {0x7fa00001u, 0xff800000u};  // a signalling NaN, -infinity
    // The vector's element type makes this write raw 32-bit patterns into the float picture, with
    // no conversion from integer to float.
    SetElements(floatPlane.pic, bits);
    ASSERT_EQ(0, CBxPicBufAPI::InsertComponent(floats.pic, 2, floatPlane.pic));
    // The result is read back as integers because a NaN compares unequal even to itself. Elements
    // 2 and 5 are component 2 of pixels 0 and 1.
    EXPECT_EQ(Get<std::uint32_t>(floats.pic, 2), bits[0]);
    EXPECT_EQ(Get<std::uint32_t>(floats.pic, 5), bits[1]);

    Picture gray(3, 2, 1, 8), copy(3, 2, 1, 8);
    FillRandom(gray.pic, 82);
    ASSERT_EQ(0, CBxPicBufAPI::ExtractComponent(copy.pic, 0, gray.pic));
    EXPECT_EQ(Elements<std::uint8_t>(copy.pic), Elements<std::uint8_t>(gray.pic));
}

// Each side is addressed through its own row step: a window is written only
// inside, and the bytes between its rows stay as they were.
TEST(Planes, WindowsAreTouchedOnlyInside)
{
    for (int bpc : {8, 16, 32}) {
        SCOPED_TRACE(bpc);
        Picture rgbParent(6, 4, 3, bpc), grayParent(5, 5, 1, bpc);
        FillRandom(rgbParent.pic, 91);
        FillRandom(grayParent.pic, 92);
        // Both windows cover 3 x 2 pixels but start at different positions in parents of different
        // widths, so using one side's row step or origin for the other gives wrong bytes.
        SBxPicBuf rgb = Window(rgbParent.pic, 2, 1, 3, 2), gray = Window(grayParent.pic, 1, 2, 3, 2);
        const std::size_t e = static_cast<std::size_t>(bpc / 8);
        // Byte address of component k of window pixel (x, y). At 16 bits, x = 1 and k = 1 lie (3 +
        // 1) * 2 = 8 bytes into the row.
        const auto rgbElement = [&](int x, int y, int k) {
            return rgb.pData + (static_cast<std::size_t>(y) * rgb.nStride) + (3 * static_cast<std::size_t>(x) + k) * e;
        };
        const auto grayElement = [&](int x, int y) {
            return gray.pData + (static_cast<std::size_t>(y) * gray.nStride) + static_cast<std::size_t>(x) * e;
        };

        // Extract: the gray parent changes exactly at the window's elements.
        std::vector<unsigned char> expected = Bytes(grayParent.pic);
        // Subtracting the parent's pData turns a window address into an index into the copied
        // parent bytes. Comparing the whole parent then covers the bytes around the window too.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                std::memcpy(expected.data() + (grayElement(x, y) - grayParent.pic.pData), rgbElement(x, y, 1), e);
        const Snapshot rgbBefore(rgbParent.pic);
        ASSERT_EQ(0, CBxPicBufAPI::ExtractComponent(gray, 1, rgb));
        EXPECT_EQ(Bytes(grayParent.pic), expected);
        EXPECT_TRUE(rgbBefore.Unchanged(rgbParent.pic));

        // Insert: the rgb parent changes exactly at component 2 of the window.
        FillRandom(grayParent.pic, 93);
        // The gray parent has just been refilled, because its window still held component 1 from
        // the extraction. The expectation must be built before the insertion changes the rgb
        // parent.
        expected = Bytes(rgbParent.pic);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                std::memcpy(expected.data() + (rgbElement(x, y, 2) - rgbParent.pic.pData), grayElement(x, y), e);
        const Snapshot grayBefore(grayParent.pic);
        ASSERT_EQ(0, CBxPicBufAPI::InsertComponent(rgb, 2, gray));
        EXPECT_EQ(Bytes(rgbParent.pic), expected);
        EXPECT_TRUE(grayBefore.Unchanged(grayParent.pic));
    }
}

// Every refusal gives 1 in both directions and leaves both pictures alone.
TEST(Planes, RefusalsLeaveBothPicturesAlone)
{
    struct Shape
    {
        int width, height, comps, bpc;
    };
    struct Case
    {
        const char* what;
        Shape multi, single;
        unsigned index;
        // False makes the loop below clear pData in one of the two records at a time.
        bool block = true;
    };
    // Each row breaks a single condition and otherwise describes a matching pair, so a refusal can
    // be traced to that condition. Index 0xffffffff would become -1 as an int and pass a signed
    // "less than nComp" check.
    const Case cases[] = {
        {"one-component side has three", {3, 2, 3, 8}, {3, 2, 3, 8}, 0},
        {"index 3 of three components", {3, 2, 3, 8}, {3, 2, 1, 8}, 3},
        {"index beyond every int", {3, 2, 3, 8}, {3, 2, 1, 8}, 0xffffffffu},
        {"index 1 of a gray picture", {3, 2, 1, 8}, {3, 2, 1, 8}, 1},
        {"different heights", {3, 2, 3, 8}, {3, 3, 1, 8}, 0},
        {"different widths", {3, 2, 3, 16}, {2, 2, 1, 16}, 0},
        {"different depths", {3, 2, 3, 16}, {3, 2, 1, 8}, 0},
        {"depth 12", {3, 2, 3, 12}, {3, 2, 1, 12}, 0},
        {"depth 64", {3, 2, 3, 64}, {3, 2, 1, 64}, 0},
        {"depth 4", {3, 2, 3, 4}, {3, 2, 1, 4}, 0},
        {"record without block", {3, 2, 3, 8}, {3, 2, 1, 8}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture multi(c.multi.width, c.multi.height, c.multi.comps, c.multi.bpc);
        Picture single(c.single.width, c.single.height, c.single.comps, c.single.bpc);
        FillRandom(multi.pic, 101);
        FillRandom(single.pic, 102);
        // Working on copies of the records lets pData be cleared while multi.pic and single.pic
        // still describe their blocks for the comparison.
        SBxPicBuf m = multi.pic, s = single.pic;
        const Snapshot multiBefore(multi.pic), singleBefore(single.pic);
        // The first pass can take the block from m and the second from s. Restoring both records
        // at the end of a pass keeps the other one complete. Cases with a block simply run twice.
        for (SBxPicBuf* missing : {&m, &s}) {
            if (!c.block)
                missing->pData = nullptr;
            EXPECT_EQ(1, CBxPicBufAPI::ExtractComponent(s, c.index, m));
            EXPECT_EQ(1, CBxPicBufAPI::InsertComponent(m, c.index, s));
            EXPECT_TRUE(multiBefore.Unchanged(multi.pic));
            EXPECT_TRUE(singleBefore.Unchanged(single.pic));
            m = multi.pic;
            s = single.pic;
        }
    }
}

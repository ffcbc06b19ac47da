#include "ConvertPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace convert_test;

namespace {

// One pixel per row of the table: (B, G, R), (Y, V, U), and (B, G, R) from that YUV.
struct Triple
{
    unsigned a, b, c;
};
struct Row
{
    Triple rgb, yuv, back;
};

template <class T> std::vector<T> Flatten(const std::vector<Row>& rows, Triple Row::*column)
{
    std::vector<T> out;
    for (const Row& r : rows) {
        const Triple& t = r.*column;
        out.insert(out.end(), {static_cast<T>(t.a), static_cast<T>(t.b), static_cast<T>(t.c)});
    }
    return out;
}

// Both directions of the table, in a picture of one row.
template <class T> void CheckTable(const std::vector<Row>& rows, int bpc)
{
    const int n = static_cast<int>(rows.size());
    Picture src(n, 1, 3, bpc), dst(n, 1, 3, bpc);
    SetElements(src.pic, Flatten<T>(rows, &Row::rgb));
    ASSERT_EQ(0, CBxPicBufAPI::ConvertRGBtoYUV(dst.pic, src.pic));
    EXPECT_EQ(Elements<T>(dst.pic), Flatten<T>(rows, &Row::yuv));

    SetElements(src.pic, Flatten<T>(rows, &Row::yuv));
    ASSERT_EQ(0, CBxPicBufAPI::ConvertYUVtoRGB(dst.pic, src.pic));
    EXPECT_EQ(Elements<T>(dst.pic), Flatten<T>(rows, &Row::back));
}

}  // namespace

TEST(ColorSpace, ByteTableBothWays)
{
    CheckTable<std::uint8_t>({{{255, 255, 255}, {255, 128, 128}, {255, 255, 255}},
                              {{0, 0, 0}, {0, 128, 128}, {0, 0, 0}},
                              {{0, 0, 255}, {76, 255, 85}, {0, 0, 254}},
                              {{0, 255, 0}, {150, 21, 43}, {0, 255, 0}},
                              {{255, 0, 0}, {29, 107, 255}, {254, 0, 0}},
                              {{10, 20, 30}, {22, 134, 121}, {10, 20, 30}}},
                             8);
}

// Words use the offset 32768 and the range 0..65535 whatever depth 9..16 the
// record gives.
TEST(ColorSpace, WordTableBothWays)
{
    const std::vector<Row> rows = {{{65535, 65535, 65535}, {65535, 32768, 32768}, {65535, 65535, 65535}},
                                   {{0, 0, 65535}, {19595, 65523, 21716}, {0, 0, 65535}}};
    for (int bpc : {16, 12, 9}) {
        SCOPED_TRACE(bpc);
        CheckTable<std::uint16_t>(rows, bpc);
    }
}

// Extreme YUV words drive the unclamped R, G and B far outside 0..65535 in
// both directions; each clamps to the nearer end.
TEST(ColorSpace, ExtremeWordsClampAtBothEnds)
{
    const std::vector<std::uint16_t> yuv = {0, 0, 0, 0, 65535, 0, 65535, 0, 65535, 65535, 65535, 65535};
    const std::vector<std::uint16_t> rgb = {0, 34692, 0, 0, 0, 45957, 65535, 65535, 19577, 65535, 30843, 65535};
    Picture src(4, 1, 3, 16), dst(4, 1, 3, 16);
    SetElements(src.pic, yuv);
    ASSERT_EQ(0, CBxPicBufAPI::ConvertYUVtoRGB(dst.pic, src.pic));
    EXPECT_EQ(Elements<std::uint16_t>(dst.pic), rgb);
}

// Each pixel's inputs are read before its outputs are written, so a picture
// converts in place to the same values as into a separate destination.
TEST(ColorSpace, InPlaceGivesTheSameAsASeparateDestination)
{
    for (int bpc : {8, 16}) {
        for (bool toYuv : {true, false}) {
            SCOPED_TRACE(::testing::Message() << bpc << (toYuv ? " to YUV" : " to RGB"));
            Picture pic(17, 9, 3, bpc), dst(17, 9, 3, bpc);
            FillRandom(pic.pic, 51 + bpc);
            const char separate = toYuv ? CBxPicBufAPI::ConvertRGBtoYUV(dst.pic, pic.pic)
                                        : CBxPicBufAPI::ConvertYUVtoRGB(dst.pic, pic.pic);
            const char inPlace = toYuv ? CBxPicBufAPI::ConvertRGBtoYUV(pic.pic, pic.pic)
                                       : CBxPicBufAPI::ConvertYUVtoRGB(pic.pic, pic.pic);
            EXPECT_EQ(separate, 0);
            EXPECT_EQ(inPlace, 0);
            EXPECT_EQ(0, std::memcmp(pic.pic.pData, dst.pic.pData, static_cast<std::size_t>(pic.pic.nSize)));
        }
    }
}

// Windows are read and written through their own row steps: the pixels
// inside come out as on copies with rows back to back, the rest of each
// parent stays as it was.
TEST(ColorSpace, WindowsConvertOnlyInsideAndKeepTheBytesBetweenRows)
{
    for (int bpc : {8, 16}) {
        SCOPED_TRACE(bpc);
        Picture dstParent(9, 6, 3, bpc), srcParent(7, 5, 3, bpc);
        FillRandom(dstParent.pic, 61);
        FillRandom(srcParent.pic, 62);
        SBxPicBuf dst = Window(dstParent.pic, 3, 2, 4, 3), src = Window(srcParent.pic, 1, 1, 4, 3);

        Picture flatSrc(4, 3, 3, bpc), flatDst(4, 3, 3, bpc);
        CopyOut(flatSrc.pic, src);
        ASSERT_EQ(0, CBxPicBufAPI::ConvertRGBtoYUV(flatDst.pic, flatSrc.pic));
        const std::vector<unsigned char> expected = ParentWithWindow(dstParent.pic, dst, flatDst.pic);

        const Snapshot srcBefore(srcParent.pic);
        ASSERT_EQ(0, CBxPicBufAPI::ConvertRGBtoYUV(dst, src));
        EXPECT_EQ(Bytes(dstParent.pic), expected);
        EXPECT_TRUE(srcBefore.Unchanged(srcParent.pic));
    }
}

// Refused requests give 1 and leave both pictures exactly as they were.
TEST(ColorSpace, RefusalsLeaveBothPicturesAlone)
{
    struct Side
    {
        int width, height, comps, bpc;
        bool block;
    };
    struct Case
    {
        const char* what;
        Side dst, src;
    };
    const Case cases[] = {
        {"destination without block", {3, 2, 3, 8, false}, {3, 2, 3, 8, true}},
        {"source without block", {3, 2, 3, 16, true}, {3, 2, 3, 16, false}},
        {"one-component destination", {3, 2, 1, 8, true}, {3, 2, 3, 8, true}},
        {"one-component source", {3, 2, 3, 8, true}, {3, 2, 1, 8, true}},
        {"depths 8 and 16", {3, 2, 3, 8, true}, {3, 2, 3, 16, true}},
        {"depths 12 and 16", {3, 2, 3, 12, true}, {3, 2, 3, 16, true}},
        {"different widths", {3, 2, 3, 8, true}, {4, 2, 3, 8, true}},
        {"different heights", {3, 3, 3, 16, true}, {3, 2, 3, 16, true}},
        {"floats", {3, 2, 3, 32, true}, {3, 2, 3, 32, true}},
        {"doubles", {3, 2, 3, 64, true}, {3, 2, 3, 64, true}},
        {"depth 4", {3, 2, 3, 4, true}, {3, 2, 3, 4, true}},
        {"depth 20", {3, 2, 3, 20, true}, {3, 2, 3, 20, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture dst(c.dst.width, c.dst.height, c.dst.comps, c.dst.bpc);
        Picture src(c.src.width, c.src.height, c.src.comps, c.src.bpc);
        FillRandom(dst.pic, 71);
        FillRandom(src.pic, 72);
        SBxPicBuf d = dst.pic, s = src.pic;
        if (!c.dst.block)
            d.pData = nullptr;
        if (!c.src.block)
            s.pData = nullptr;
        const Snapshot dstBefore(dst.pic), srcBefore(src.pic), dRecord(d), sRecord(s);
        EXPECT_EQ(1, CBxPicBufAPI::ConvertRGBtoYUV(d, s));
        EXPECT_EQ(1, CBxPicBufAPI::ConvertYUVtoRGB(d, s));
        EXPECT_TRUE(dstBefore.Unchanged(dst.pic));
        EXPECT_TRUE(srcBefore.Unchanged(src.pic));
        EXPECT_TRUE(dRecord.Unchanged(d));
        EXPECT_TRUE(sRecord.Unchanged(s));
    }
}

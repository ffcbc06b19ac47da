#include "ConvertPictures.h"
#include "TestHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace convert_test;
namespace testheap = bxpicbuf::testheap;

namespace {

// The record a successful conversion leaves: the new format with rows back to back.
void ExpectFormat(const SBxPicBuf& p, int width, int height, int comps, unsigned bpc)
{
    EXPECT_NE(p.pData, nullptr);
    EXPECT_EQ(p.nWidth, width);
    EXPECT_EQ(p.nHeight, height);
    EXPECT_EQ(p.nComp, comps);
    EXPECT_EQ(p.nBpc, bpc);
    EXPECT_EQ(p.nStride, width * comps * static_cast<int>((bpc + 7) / 8));
    EXPECT_EQ(p.nSize, p.nStride * height);
}

}  // namespace

TEST(ConvertBpcComp, Rgb8ToGray8AveragesWithTruncation)
{
    testheap::Scope heap;
    {
        Picture p(3, 1, 3, 8);
        SetElements<std::uint8_t>(p.pic, {10, 20, 31, 255, 255, 254, 0, 0, 2});
        ASSERT_EQ(0, CBxPicBufAPI::ConvertBpcComp(p.pic, 8, 1));
        ExpectFormat(p.pic, 3, 1, 1, 8);
        EXPECT_EQ(Elements<std::uint8_t>(p.pic), (std::vector<std::uint8_t>{20, 254, 0}));
    }
    EXPECT_EQ(heap.Leaked(), 0);
}

TEST(ConvertBpcComp, GrayRepeatsIntoEveryComponent)
{
    Picture bytes(2, 1, 1, 8);
    SetElements<std::uint8_t>(bytes.pic, {7, 200});
    ASSERT_EQ(0, CBxPicBufAPI::ConvertBpcComp(bytes.pic, 8, 3));
    ExpectFormat(bytes.pic, 2, 1, 3, 8);
    EXPECT_EQ(Elements<std::uint8_t>(bytes.pic), (std::vector<std::uint8_t>{7, 7, 7, 200, 200, 200}));

    Picture words(2, 1, 1, 12);
    SetElements<std::uint16_t>(words.pic, {4095, 300});
    ASSERT_EQ(0, CBxPicBufAPI::ConvertBpcComp(words.pic, 12, 4));
    ExpectFormat(words.pic, 2, 1, 4, 12);
    EXPECT_EQ(Elements<std::uint16_t>(words.pic),
              (std::vector<std::uint16_t>{4095, 4095, 4095, 4095, 300, 300, 300, 300}));
}

// Depth changes of one-component pictures: bytes shift up with zero low bits,
// words shift down and saturate at 255, words change depth by a plain shift.
TEST(ConvertBpcComp, DepthChangesShiftValues)
{
    struct Case
    {
        unsigned from, to;
        std::vector<unsigned> in, out;
    };
    const Case cases[] = {
        {8, 16, {0, 1, 255, 128}, {0, 256, 65280, 32768}},
        {8, 12, {0, 1, 255}, {0, 16, 4080}},
        {8, 9, {255, 3}, {510, 6}},
        {16, 8, {65535, 256, 255, 0}, {255, 1, 0, 0}},
        {12, 8, {4095, 5000, 16, 15}, {255, 255, 1, 0}},
        {12, 16, {15, 4095}, {240, 65520}},
        {16, 12, {240, 65535, 15}, {15, 4095, 0}},
        {10, 9, {1023, 2}, {511, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << " bits");
        const int n = static_cast<int>(c.in.size());
        Picture p(n, 1, 1, static_cast<int>(c.from));
        for (int i = 0; i < n; ++i) {
            if (c.from == 8)
                Set<std::uint8_t>(p.pic, i, static_cast<std::uint8_t>(c.in[i]));
            else
                Set<std::uint16_t>(p.pic, i, static_cast<std::uint16_t>(c.in[i]));
        }
        const int strideBefore = p.pic.nStride;
        ASSERT_EQ(0, CBxPicBufAPI::ConvertBpcComp(p.pic, c.to, 1));
        ExpectFormat(p.pic, n, 1, 1, c.to);
        if (c.from != 8 && c.to != 8) {
            EXPECT_EQ(p.pic.nStride, strideBefore);
        }
        for (int i = 0; i < n; ++i) {
            const unsigned got = c.to == 8 ? Get<std::uint8_t>(p.pic, i) : Get<std::uint16_t>(p.pic, i);
            EXPECT_EQ(got, c.out[i]) << "value " << c.in[i];
        }
    }
}

TEST(ConvertBpcComp, Rgb16ToGray8AveragesWordsThenShifts)
{
    Picture p(2, 1, 3, 16);
    // (1000 + 2000 + 3001) / 3 = 2000 -> 7; (65535 * 3) / 3 = 65535 -> 255.
    SetElements<std::uint16_t>(p.pic, {1000, 2000, 3001, 65535, 65535, 65535});
    ASSERT_EQ(0, CBxPicBufAPI::ConvertBpcComp(p.pic, 8, 1));
    ExpectFormat(p.pic, 2, 1, 1, 8);
    EXPECT_EQ(Elements<std::uint8_t>(p.pic), (std::vector<std::uint8_t>{7, 255}));
}

TEST(ConvertBpcComp, Gray12ToRgb8RepeatsThenShifts)
{
    Picture p(2, 1, 1, 12);
    SetElements<std::uint16_t>(p.pic, {4095, 0x123});
    ASSERT_EQ(0, CBxPicBufAPI::ConvertBpcComp(p.pic, 8, 3));
    ExpectFormat(p.pic, 2, 1, 3, 8);
    EXPECT_EQ(Elements<std::uint8_t>(p.pic), (std::vector<std::uint8_t>{255, 255, 255, 0x12, 0x12, 0x12}));
}

// Floats are summed from 0 in memory order in single precision: 1e8 + 1 is
// 1e8 in float, so the first pixel averages to 0, not 1/3.
TEST(ConvertBpcComp, Rgb32AveragesInSinglePrecisionInMemoryOrder)
{
    Picture p(3, 1, 3, 32);
    SetElements<float>(p.pic, {1e8f, 1.0f, -1e8f, 1.0f, 2.0f, 4.0f, -0.5f, 0.25f, 3.0f});
    ASSERT_EQ(0, CBxPicBufAPI::ConvertBpcComp(p.pic, 32, 1));
    ExpectFormat(p.pic, 3, 1, 1, 32);
    const float third = 3.0f;
    EXPECT_EQ(Elements<float>(p.pic), (std::vector<float>{0.0f, 7.0f / third, 2.75f / third}));
}

// A request for the current format copies the pixels into a new block.
TEST(ConvertBpcComp, SameFormatCopiesIntoANewBlock)
{
    struct Format
    {
        int comps, bpc;
    };
    for (const Format f : {Format{1, 8}, Format{3, 8}, Format{1, 12}, Format{3, 16}, Format{1, 32}, Format{3, 32},
                           Format{1, 64}, Format{3, 64}, Format{2, 8}}) {
        SCOPED_TRACE(::testing::Message() << f.comps << " x " << f.bpc);
        testheap::Scope heap;
        {
            Picture p(5, 3, f.comps, f.bpc);
            FillRandom(p.pic, 11);
            const std::vector<unsigned char> before = Bytes(p.pic);
            const SBxPicBuf record = p.pic;
            ASSERT_EQ(
                0, CBxPicBufAPI::ConvertBpcComp(p.pic, static_cast<unsigned>(f.bpc), static_cast<unsigned>(f.comps)));
            EXPECT_NE(p.pic.pData, record.pData);
            EXPECT_EQ(0, std::memcmp(&p.pic.nSize, &record.nSize, sizeof record - sizeof record.pData));
            EXPECT_EQ(Bytes(p.pic), before);
        }
        EXPECT_EQ(heap.Leaked(), 0);
    }
}

// Requests outside what the conversion supports, and records it cannot
// treat as owning pictures with rows back to back: result 1, nothing changed,
// nothing obtained.
TEST(ConvertBpcComp, RefusesWhatItCannotConvert)
{
    struct Case
    {
        const char* what;
        int width, height, comps, bpc;
        unsigned reqBpc, reqComps;
    };
    const Case cases[] = {
        {"three components to two", 2, 2, 3, 8, 8, 2},
        {"three components to two at another depth", 2, 2, 3, 16, 8, 2},
        {"two components to three", 2, 2, 2, 8, 8, 3},
        {"three components to four", 2, 2, 3, 8, 8, 4},
        {"8 bits to 32", 2, 2, 1, 8, 32, 1},
        {"16 bits to 64", 2, 2, 1, 16, 64, 1},
        {"32 bits to 16", 2, 2, 1, 32, 16, 1},
        {"64 bits to 8", 2, 2, 1, 64, 8, 1},
        {"8 bits to 7", 2, 2, 1, 8, 7, 1},
        {"12 bits to 17", 2, 2, 1, 12, 17, 1},
        {"12 bits to 0", 2, 2, 1, 12, 0, 1},
        {"repeating a Gray32 picture", 2, 2, 1, 32, 32, 3},
        {"repeating a Gray64 picture", 2, 2, 1, 64, 64, 3},
        {"averaging three doubles", 2, 2, 3, 64, 64, 1},
        {"current depth 20", 2, 2, 1, 20, 20, 1},
        {"current depth 4", 4, 2, 1, 4, 8, 1},
        {"current depth 0", 2, 2, 1, 0, 0, 1},
        {"no components requested", 2, 2, 1, 8, 8, 0},
        {"more components than a record holds", 2, 2, 1, 8, 8, 0x80000000u},
        {"a converted size beyond 32 bits", 1, 1, 1, 8, 16, 0x7fffffffu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testheap::Scope heap;
        {
            Picture p(c.width, c.height, c.comps, c.bpc);
            FillRandom(p.pic, 21);
            const Snapshot before(p.pic);
            const long requests = testheap::Requests();
            EXPECT_EQ(1, CBxPicBufAPI::ConvertBpcComp(p.pic, c.reqBpc, c.reqComps));
            EXPECT_TRUE(before.Unchanged(p.pic));
            EXPECT_EQ(testheap::Requests(), requests);
        }
        EXPECT_EQ(heap.Leaked(), 0);
    }
}

// The conversion reads the record's block as one run of rows and releases
// it: records that do not describe a block of their own that way are refused.
TEST(ConvertBpcComp, RefusesRecordsThatDoNotDescribeTheirOwnBlock)
{
    testheap::Scope heap;
    {
        Picture parent(6, 4, 3, 8);
        FillRandom(parent.pic, 31);
        const Snapshot parentBefore(parent.pic);

        SBxPicBuf narrow, lower, padded = parent.pic, overflowing = parent.pic, empty = parent.pic;
        CBxPicBufAPI::SubPic(narrow, parent.pic, CBxRect<int>(1, 0, 4, 4));  // row step wider than its rows
        CBxPicBufAPI::SubPic(lower, parent.pic, CBxRect<int>(0, 1, 6, 4));   // block size of the parent
        padded.nWidth = 5;                                                   // rows of 15 bytes, 18 apart
        overflowing.nWidth = 1 << 30;  // 3 * 2^30 bytes a row, which no 32-bit row step holds
        overflowing.nHeight = 1;
        overflowing.nStride = overflowing.nSize = -1;
        empty.pData = nullptr;
        for (SBxPicBuf* p : {&narrow, &lower, &padded, &overflowing, &empty}) {
            const SBxPicBuf before = *p;
            EXPECT_EQ(1, CBxPicBufAPI::ConvertBpcComp(*p, 8, 1));
            EXPECT_EQ(0, std::memcmp(&before, p, sizeof before));
        }
        EXPECT_TRUE(parentBefore.Unchanged(parent.pic));
    }
    EXPECT_EQ(heap.Leaked(), 0);
}

// The conversion needs a working block and a new picture block. Whichever of
// them cannot be had, the result is 1 and the picture is exactly as before;
// with memory to spare the same request then succeeds.
TEST(ConvertBpcComp, FailedAllocationLosesNothing)
{
    struct Case
    {
        const char* what;
        int comps, bpc;
        unsigned reqBpc, reqComps;
        long blocks;  // the new block, and a working block where both stages change something
    };
    const Case cases[] = {
        {"same format", 3, 8, 8, 3, 1},
        {"average", 3, 8, 8, 1, 1},
        {"repeat", 1, 12, 12, 3, 1},
        {"depth up", 1, 8, 16, 1, 1},
        {"average and depth down", 3, 16, 8, 1, 2},
        {"repeat and depth up", 1, 8, 16, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testheap::Scope heap;
        {
            Picture p(4, 3, c.comps, c.bpc);
            FillRandom(p.pic, 41);
            const Snapshot before(p.pic);
            long failures = 0;
            for (long successes = 0;; ++successes) {
                testheap::FailAfter(successes);
                const long live = testheap::LiveBlocks();
                const char result = CBxPicBufAPI::ConvertBpcComp(p.pic, c.reqBpc, c.reqComps);
                testheap::Reset();
                if (result == 0)
                    break;
                ++failures;
                EXPECT_TRUE(before.Unchanged(p.pic)) << "allocation " << successes + 1 << " failed";
                EXPECT_EQ(testheap::LiveBlocks(), live) << "allocation " << successes + 1 << " failed";
            }
            EXPECT_EQ(failures, c.blocks);  // each block the call asks for, in turn
            ExpectFormat(p.pic, 4, 3, static_cast<int>(c.reqComps), c.reqBpc);
        }
        EXPECT_EQ(heap.Leaked(), 0);
    }
}

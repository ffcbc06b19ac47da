#include "BxPicBufAPI.h"
#include "Pictures.h"
#include "TestHeap.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <vector>

using bxpicbuf::test::OwnedPic;
namespace testheap = bxpicbuf::testheap;

namespace {

SBxPicBuf Cleared()
{
    SBxPicBuf p;
    CBxPicBufAPI::Init(p);
    return p;
}

// A record without a block that holds the given counts.
SBxPicBuf Counts(int size, int stride, int w, int h, int comp, unsigned bpc)
{
    SBxPicBuf p = Cleared();
    p.nSize = size;
    p.nStride = stride;
    p.nWidth = w;
    p.nHeight = h;
    p.nComp = comp;
    p.nBpc = bpc;
    return p;
}

// Leaves pData out on purpose: whether a block exists is a separate question that the tests ask
// themselves.
void ExpectCounts(const SBxPicBuf& p, int size, int stride, int w, int h, int comp, unsigned bpc)
{
    EXPECT_EQ(p.nSize, size);
    EXPECT_EQ(p.nStride, stride);
    EXPECT_EQ(p.nWidth, w);
    EXPECT_EQ(p.nHeight, h);
    EXPECT_EQ(p.nComp, comp);
    EXPECT_EQ(p.nBpc, bpc);
}

}  // namespace

TEST(Init, ClearsEveryFieldWithoutReleasing)
{
    testheap::Scope heap;
    SBxPicBuf p = Cleared();
    CBxPicBufAPI::ReinitHeap(p, 4, 4, 1, 8);
    // Init drops the pointer without freeing, so it is kept here and put back below to let
    // DoneHeap release the block.
    unsigned char* block = p.pData;
    CBxPicBufAPI::Init(p);
    EXPECT_EQ(p.pData, nullptr);
    ExpectCounts(p, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(heap.Leaked(), 1);  // Init forgets the block; the caller still owns it
    p.pData = block;
    p.nSize = 16;
    CBxPicBufAPI::DoneHeap(p);
    EXPECT_EQ(heap.Leaked(), 0);
}

// A request of width, height, components and bits, followed by the stride and total size in bytes
// it must produce.
struct SizeCase
{
    int w, h, comp, bpc, stride, size;
};

// GoogleTest finds this overload through the parameter's type and uses it to describe a case in
// place of a raw byte dump.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.w << "x" << c.h << ", " << c.comp << " components of " << c.bpc << " bits";
}

class ReinitHeapSizes : public ::testing::TestWithParam<SizeCase>
{};

TEST_P(ReinitHeapSizes, RowsLieBackToBack)
{
    const SizeCase c = GetParam();
    SBxPicBuf p = Cleared();
    CBxPicBufAPI::ReinitHeap(p, c.w, c.h, c.comp, c.bpc);
    // Holds for the two zero-byte cases too: a request for no bytes still yields a block.
    ASSERT_NE(p.pData, nullptr);
    ExpectCounts(p, c.size, c.stride, c.w, c.h, c.comp, static_cast<unsigned>(c.bpc));
    CBxPicBufAPI::DoneHeap(p);
}

// Bits round up to whole bytes per component: 12 bits take (12 + 7) / 8 = 2 bytes, so 5 pixels
// make a stride of 10, and 1 bit takes a full byte. For -8 bits the division gives -1 / 8 = 0,
// hence a stride and size of 0.
INSTANTIATE_TEST_SUITE_P(Formats, ReinitHeapSizes,
                         ::testing::Values(SizeCase{3, 2, 3, 8, 9, 18}, SizeCase{5, 1, 1, 12, 10, 10},
                                           SizeCase{4, 1, 3, 32, 48, 48}, SizeCase{7, 3, 1, 64, 56, 168},
                                           SizeCase{2, 2, 3, 64, 48, 96}, SizeCase{3, 1, 2, 1, 6, 6},
                                           SizeCase{4, 3, 1, -8, 0, 0}, SizeCase{0, 5, 1, 8, 0, 0}));

TEST(ReinitHeap, DimensionFormAlwaysReplacesTheBlock)
{
    testheap::Scope heap;
    SBxPicBuf p = Cleared();
    CBxPicBufAPI::ReinitHeap(p, 8, 8, 1, 8);
    // One more request together with a leak count still at 1 shows that the old block was released
    // when the new one was obtained, even at an equal size.
    const long requests = testheap::Requests();
    CBxPicBufAPI::ReinitHeap(p, 8, 8, 1, 8);
    EXPECT_EQ(testheap::Requests(), requests + 1);
    EXPECT_EQ(heap.Leaked(), 1);
    CBxPicBufAPI::DoneHeap(p);
    EXPECT_EQ(heap.Leaked(), 0);
}

TEST(ReinitHeap, ModelOfEqualSizeKeepsBlockAndBytes)
{
    testheap::Scope heap;
    // 4 x 6 and 6 x 4 both come to 24 bytes. Only the byte count decides whether the block is
    // kept, so the same bytes are afterwards read as rows of 6.
    OwnedPic pic(4, 6, 1, 8, 7);
    OwnedPic model(6, 4, 1, 8, 9);
    unsigned char* block = pic.pic.pData;
    const std::vector<unsigned char> before = pic.Bytes();
    const long requests = testheap::Requests();
    CBxPicBufAPI::ReinitHeap(pic.pic, model.pic);
    EXPECT_EQ(testheap::Requests(), requests);
    EXPECT_EQ(pic.pic.pData, block);
    EXPECT_EQ(pic.Bytes(), before);
    ExpectCounts(pic.pic, 24, 6, 6, 4, 1, 8);
}

TEST(ReinitHeap, ModelOfOtherSizeGetsAFreshBlock)
{
    testheap::Scope heap;
    OwnedPic pic(2, 2, 1, 8);
    OwnedPic model(5, 3, 3, 8);
    CBxPicBufAPI::ReinitHeap(pic.pic, model.pic);
    ASSERT_NE(pic.pic.pData, nullptr);
    // The model lends its geometry, not its memory; a shared pointer would be released twice.
    EXPECT_NE(pic.pic.pData, model.pic.pData);
    ExpectCounts(pic.pic, 45, 15, 5, 3, 3, 8);
    EXPECT_EQ(heap.Leaked(), 2);  // the two pictures, nothing else
}

// A model of no bytes (a 0 x 0 picture) still gets a block, as the dimension
// form gives one for the same request; DoneHeap releases it.
TEST(ReinitHeap, ModelOfNoBytesGetsABlockLikeTheDimensionForm)
{
    testheap::Scope heap;
    SBxPicBuf empty = Cleared();
    CBxPicBufAPI::ReinitHeap(empty, 0, 0, 1, 8);
    ASSERT_NE(empty.pData, nullptr);
    OwnedPic pic(4, 3, 1, 8);
    // The sizes differ, 12 bytes against 0, so the old block is replaced by one of the picture's
    // own.
    CBxPicBufAPI::ReinitHeap(pic.pic, empty);
    EXPECT_NE(pic.pic.pData, nullptr);
    EXPECT_NE(pic.pic.pData, empty.pData);
    ExpectCounts(pic.pic, 0, 0, 0, 0, 1, 8);
    EXPECT_EQ(heap.Leaked(), 2);
    CBxPicBufAPI::DoneHeap(empty);
    EXPECT_EQ(heap.Leaked(), 1);
}

TEST(ReinitHeap, SubPictureModelGivesParentSizeAndStride)
{
    OwnedPic parent(10, 6, 3, 8);
    SBxPicBuf sub = Cleared();
    CBxPicBufAPI::SubPic(sub, parent.pic, CBxRect<int>(2, 1, 5, 4));
    SBxPicBuf p = Cleared();
    CBxPicBufAPI::ReinitHeap(p, sub);
    EXPECT_NE(p.pData, nullptr);
    ExpectCounts(p, 180, 30, 3, 3, 3, 8);
    CBxPicBufAPI::DoneHeap(p);
}

TEST(ReinitHeap, HeapFailureLeavesCountsWithoutBlock)
{
    testheap::Scope heap;
    SBxPicBuf p = Cleared();
    // Makes the next request fail. The counts are filled in regardless, so callers must test pData
    // and not nSize to learn whether there is a block.
    testheap::FailAfter(0);
    CBxPicBufAPI::ReinitHeap(p, 4, 3, 3, 8);
    EXPECT_EQ(p.pData, nullptr);
    ExpectCounts(p, 36, 12, 4, 3, 3, 8);

    // The model form sees equal sizes and does not try again; the dimension form does.
    testheap::Reset();
    // A copy of the failed record has the same 36 bytes. The heap works again by now, so a pointer
    // that stays null shows that no request was made.
    SBxPicBuf model = p;
    CBxPicBufAPI::ReinitHeap(p, model);
    EXPECT_EQ(p.pData, nullptr);
    CBxPicBufAPI::DoneHeap(p);  // changes nothing without a block
    ExpectCounts(p, 36, 12, 4, 3, 3, 8);
    CBxPicBufAPI::ReinitHeap(p, 4, 3, 3, 8);
    EXPECT_NE(p.pData, nullptr);
    CBxPicBufAPI::DoneHeap(p);
    EXPECT_EQ(heap.Leaked(), 0);
}

struct OversizeCase
{
    int w, h, comp, bpc, stride;
};

void PrintTo(const OversizeCase& c, std::ostream* os)
{
    *os << c.w << "x" << c.h << ", " << c.comp << " components of " << c.bpc << " bits";
}

class ReinitHeapOversize : public ::testing::TestWithParam<OversizeCase>
{};

// Requests whose true byte count or row step is negative or beyond 32 bits
// get no block; the stride holds its 32-bit wrapped value and the size is 0,
// so that no later call takes a wrapped size for a block.
TEST_P(ReinitHeapOversize, GetsNoBlock)
{
    testheap::Scope heap;
    const OversizeCase c = GetParam();
    SBxPicBuf p = Cleared();
    const long requests = testheap::Requests();
    CBxPicBufAPI::ReinitHeap(p, c.w, c.h, c.comp, c.bpc);
    EXPECT_EQ(p.pData, nullptr);
    EXPECT_EQ(testheap::Requests(), requests);
    ExpectCounts(p, 0, c.stride, c.w, c.h, c.comp, static_cast<unsigned>(c.bpc));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReinitHeapOversize,
                         ::testing::Values(OversizeCase{65536, 65536, 1, 8, 65536},  // 2^32 bytes wrap to 0
                                           OversizeCase{65536, 65537, 1, 8, 65536},  // wraps to 65536 bytes
                                           OversizeCase{46341, 46341, 1, 8, 46341},  // just past 2^31
                                           OversizeCase{-4, 3, 1, 8, -4},            // negative width
                                           OversizeCase{4, -3, 3, 8, 12},            // negative height
                                           OversizeCase{INT_MAX, 1, 3, 64, -24},     // the stride itself overflows
                                           OversizeCase{1 << 30, 0, 3, 8, -(1 << 30)},  // so does this one, of 0 rows
                                           OversizeCase{8, 1, 1, INT_MAX, INT_MIN},  // bits + 7 is computed wide
                                           // Products far beyond 64 bits.
                                           OversizeCase{INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0},
                                           OversizeCase{INT_MAX, INT_MAX, INT_MAX, INT_MAX, 268435456},
                                           OversizeCase{INT_MIN, 3, 16, INT_MIN + 7, 0},
                                           OversizeCase{1 << 20, 1 << 20, 1 << 20, 64, 0}));

// A refused request, or a record filled in by hand, whose rows reach past its
// block is no model: the picture gets the model's counts but no block and no
// size, whatever it held, so that a later fill of its rows cannot write past
// a block that is too small for them.
TEST(ReinitHeap, ModelWhoseRowsPassItsBlockGivesNoBlock)
{
    testheap::Scope heap;
    SBxPicBuf refused = Cleared();
    CBxPicBufAPI::ReinitHeap(refused, 65536, 65537, 1, 8);
    ASSERT_EQ(refused.pData, nullptr);

    const SBxPicBuf shortRows = Counts(64, 4, 8, 2, 1, 8);    // a row's pixels longer than the stride
    const SBxPicBuf tooFewBytes = Counts(64, 8, 8, 9, 1, 8);  // stride * height beyond the size
    const SBxPicBuf negative = Counts(-8, 4, 8, 0, 1, 8);

    for (const SBxPicBuf& model : {refused, shortRows, tooFewBytes, negative}) {
        for (const int ownSize : {0, model.nSize, 64}) {  // none, the model's size, another
            SBxPicBuf p = Cleared();
            if (ownSize > 0)
                CBxPicBufAPI::ReinitHeap(p, ownSize, 1, 1, 8);
            const long requests = testheap::Requests();
            CBxPicBufAPI::ReinitHeap(p, model);
            EXPECT_EQ(p.pData, nullptr);
            EXPECT_EQ(testheap::Requests(), requests);
            ExpectCounts(p, 0, model.nStride, model.nWidth, model.nHeight, model.nComp, model.nBpc);
            CBxPicBufAPI::SetConst(p, 7);  // a whole-block fill of no bytes
        }
    }
    EXPECT_EQ(heap.Leaked(), 0);
}

// The rows' bytes are counted in 64 bits, and a record whose rows hold no
// pixels needs none.
TEST(ReinitHeap, ModelRowsAreCountedWide)
{
    testheap::Scope heap;
    SBxPicBuf model = Counts(16, 1 << 16, 1, 1 << 16, 1, 8);  // 2^32 bytes, 0 when wrapped to 32 bits
    SBxPicBuf p = Cleared();
    CBxPicBufAPI::ReinitHeap(p, model);
    EXPECT_EQ(p.pData, nullptr);

    model.nWidth = 0;  // no pixels: taken as it is
    CBxPicBufAPI::ReinitHeap(p, model);
    EXPECT_NE(p.pData, nullptr);
    ExpectCounts(p, 16, 1 << 16, 0, 1 << 16, 1, 8);
    CBxPicBufAPI::DoneHeap(p);
    EXPECT_EQ(heap.Leaked(), 0);
}

TEST(ReinitHeap, LargestRepresentableSizeIsRequested)
{
    testheap::Scope heap;
    SBxPicBuf p = Cleared();
    testheap::FailAfter(0);  // do not really obtain 2 GiB
    const long requests = testheap::Requests();
    CBxPicBufAPI::ReinitHeap(p, INT_MAX, 1, 1, 8);
    // INT_MAX bytes is the upper limit and still counts as valid, so the request must reach the
    // heap even though it is made to fail there.
    EXPECT_EQ(testheap::Requests(), requests + 1);
    ExpectCounts(p, INT_MAX, INT_MAX, INT_MAX, 1, 1, 8);
}

TEST(DoneHeap, ReleasesOnceAndKeepsCountsWithoutBlock)
{
    testheap::Scope heap;
    SBxPicBuf p = Cleared();
    CBxPicBufAPI::ReinitHeap(p, 3, 3, 1, 8);
    CBxPicBufAPI::DoneHeap(p);
    EXPECT_EQ(p.pData, nullptr);
    ExpectCounts(p, 0, 0, 0, 0, 0, 0);
    // The first release cleared pointer and counts, so a second call finds no block and frees
    // nothing.
    CBxPicBufAPI::DoneHeap(p);
    EXPECT_EQ(heap.Leaked(), 0);

    // Without a block DoneHeap returns the record untouched, leftover counts included.
    SBxPicBuf without = Cleared();
    without.nWidth = 5;
    without.nSize = 25;
    CBxPicBufAPI::DoneHeap(without);
    EXPECT_EQ(without.nWidth, 5);
    EXPECT_EQ(without.nSize, 25);
}

TEST(SubPic, OffsetsAndGeometryPerFormat)
{
    OwnedPic rgb(10, 6, 3, 8);
    SBxPicBuf sub = Cleared();
    CBxPicBufAPI::SubPic(sub, rgb.pic, CBxRect<int>(2, 1, 5, 4));
    // The offset is top * stride + left * pixel size: 1 * 30 + 2 * 3 = 36 here, 2 * 80 + 1 * 8 =
    // 168 for the 64-bit picture and 4 * 7 + 3 = 31 for the last. Size and stride stay the
    // parent's; width and height come from the rectangle.
    EXPECT_EQ(sub.pData, rgb.pic.pData + 36);
    ExpectCounts(sub, rgb.pic.nSize, 30, 3, 3, 3, 8);

    OwnedPic g64(10, 6, 1, 64);
    CBxPicBufAPI::SubPic(sub, g64.pic, CBxRect<int>(1, 2, 3, 5));
    EXPECT_EQ(sub.pData, g64.pic.pData + 168);
    ExpectCounts(sub, g64.pic.nSize, 80, 2, 3, 1, 64);

    OwnedPic g8(7, 5, 1, 8);
    CBxPicBufAPI::SubPic(sub, g8.pic, CBxRect<int>(3, 4, 7, 5));
    EXPECT_EQ(sub.pData, g8.pic.pData + 31);
    ExpectCounts(sub, 35, 7, 4, 1, 1, 8);
}

TEST(SubPic, Gray64RowOffsetCountsWholeDoubles)
{
    // A stride that is no multiple of 8 is outside the layout rules, but the
    // row offset is still rounded down to whole doubles.
    SBxPicBuf parent = Counts(400, 84, 10, 4, 1, 64);
    std::vector<unsigned char> block(400);
    parent.pData = block.data();
    SBxPicBuf sub = Cleared();
    CBxPicBufAPI::SubPic(sub, parent, CBxRect<int>(1, 1, 2, 2));
    EXPECT_EQ(sub.pData, block.data() + 8 * (84 / 8 + 1));
}

TEST(SubPic, OtherFormatsLeaveTheRecordAsItWas)
{
    for (const int bpc : {12, 16, 32}) {
        for (const int comp : {1, 3}) {
            OwnedPic parent(6, 4, comp, bpc);
            // Each field gets a distinct value so that a partial write would show. The pointer is
            // merely a known non-null address and is not read through.
            SBxPicBuf sub;
            sub.pData = reinterpret_cast<unsigned char*>(&sub);
            sub.nSize = 1;
            sub.nStride = 2;
            sub.nWidth = 3;
            sub.nHeight = 4;
            sub.nComp = 5;
            sub.nBpc = 6;
            const SBxPicBuf before = sub;
            CBxPicBufAPI::SubPic(sub, parent.pic, CBxRect<int>(1, 1, 2, 2));
            EXPECT_EQ(std::memcmp(&sub, &before, sizeof sub), 0) << bpc << " bits, " << comp << " components";
        }
    }
}

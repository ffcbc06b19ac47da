// Every level of the fill and copy rows against memset / memcpy, and the
// operations large enough to stream their stores against the same
// operations done row by row in the plain way.
#include "BxPicBufAPI.h"
#include "Pictures.h"
#include "SimdTestLevels.h"
#include "buffer/RowMoves.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace bxpicbuf;
using bxpicbuf::test::OwnedPic;

namespace {

// The rows of every level this processor has, plain first.
std::vector<const RowMoveRows*> Levels()
{
    std::vector<const RowMoveRows*> levels;
    for (SimdLevel l : bxpicbuf::test::LevelsToTest())
        levels.push_back(&RowMovesAt(l));
    return levels;
}

// A row at a chosen offset within its block, the block ending exactly where
// the row ends (so that a read or write past the row leaves the block).
struct Row
{
    Row(std::size_t offset, std::size_t n, std::mt19937& rng) : block(new unsigned char[offset + n]), size(offset + n)
    {
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<unsigned char>(rng());
    }
    std::vector<unsigned char> Bytes() const { return std::vector<unsigned char>(block.get(), block.get() + size); }

    std::unique_ptr<unsigned char[]> block;
    std::size_t size;
};

const std::size_t kLengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 1000, 4099};

}  // namespace

// The entry points use the rows of the level in use.
TEST(RowMoves, TheEntryPointsUseTheActiveLevel)
{
    EXPECT_STREQ(RowMovesAt(SimdLevel::kPlain).name, "plain");
    for (SimdLevel l : bxpicbuf::test::LevelsToTest()) {
        bxpicbuf::test::ActiveLevelScope scope(l);
        EXPECT_EQ(&RowMovesActive(), &RowMovesAt(l)) << LevelName(l);
    }
}

TEST(RowMoves, EveryLevelWritesTheBytesOfMemsetAndMemcpy)
{
    std::mt19937 rng(7);
    for (const RowMoveRows* level : Levels()) {
        SCOPED_TRACE(level->name);
        for (std::size_t n : kLengths)
            for (std::size_t off = 0; off < 40; off += 3) {
                SCOPED_TRACE(testing::Message() << "n " << n << " offset " << off);
                Row src(off % 7, n, rng);
                const unsigned char* s = src.block.get() + off % 7;

                Row fill(off, n, rng);
                std::vector<unsigned char> want = fill.Bytes();
                if (n > 0)
                    std::memset(want.data() + off, 0xA5, n);
                level->fillStreaming(fill.block.get() + off, 0xA5, n);
                level->endStreaming();
                EXPECT_EQ(fill.Bytes(), want);

                Row copy(off, n, rng);
                want = copy.Bytes();
                if (n > 0)
                    std::memcpy(want.data() + off, s, n);
                level->copyStreaming(copy.block.get() + off, s, n);
                level->endStreaming();
                EXPECT_EQ(copy.Bytes(), want);

                Row back(off, n, rng);
                want = back.Bytes();
                if (n > 0)
                    std::memcpy(want.data() + off, s, n);
                level->copyBackward(back.block.get() + off, s, n);
                EXPECT_EQ(back.Bytes(), want);
            }
    }
}

// Operations of more than the streaming size: a rectangle fill, a rectangle
// copy and a move within one picture, each against the result of plain
// row loops.
TEST(RowMoves, LargeOperationsGiveTheBytesOfPlainRows)
{
    const int w = 3001, h = 2900;  // Gray8, 8.7 MB, odd row length
    ASSERT_GT(static_cast<std::int64_t>(w - 6) * (h - 4), kStreamingBytes);
    const CBxRect<int> r(3, 1, w - 3, h - 3);

    OwnedPic pic(w, h, 1, 8, 3), src(w, h, 1, 8, 4);
    std::vector<unsigned char> want = pic.Bytes();
    for (int y = r.top; y < r.bottom; ++y)
        std::memset(want.data() + static_cast<std::size_t>(y) * w + r.left, 0x3C, static_cast<std::size_t>(r.Width()));
    CBxPicBufAPI::SetConst(pic.pic, r, 0x3C);
    EXPECT_TRUE(pic.Bytes() == want) << "rectangle fill";

    for (int y = 0; y < r.Height(); ++y)
        std::memcpy(want.data() + static_cast<std::size_t>(y) * w,
                    src.pic.pData + static_cast<std::size_t>(r.top + y) * w + r.left,
                    static_cast<std::size_t>(r.Width()));
    CBxPicBufAPI::Copy(pic.pic, src.pic, r);
    EXPECT_TRUE(pic.Bytes() == want) << "rectangle copy";

    CBxPicBufAPI::SetConst(pic.pic, 0x77);
    EXPECT_TRUE(pic.Bytes() == std::vector<unsigned char>(static_cast<std::size_t>(w) * h, 0x77)) << "whole fill";
    CBxPicBufAPI::Copy(pic.pic, src.pic);
    EXPECT_TRUE(pic.Bytes() == src.Bytes()) << "whole copy";

    // Gray64 moved by one row and one pixel: rows just ahead of their source.
    const int gw = 1100, gh = 1000;
    OwnedPic g(gw, gh, 1, 64, 6);
    want = g.Bytes();
    const std::size_t stride = static_cast<std::size_t>(gw) * 8;
    for (int y = gh - 2; y >= 0; --y)
        std::memmove(want.data() + (y + 1) * stride + 8, want.data() + y * stride, (gw - 1) * 8u);
    CBxPicBufAPI::Copy(g.pic, CBxPoint<int>(1, 1), CBxPoint<int>(0, 0), CBxSize<int>(gw - 1, gh - 1));
    EXPECT_TRUE(g.Bytes() == want) << "move within the picture";
}

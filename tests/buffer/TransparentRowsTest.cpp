// Every instruction-set level of the double transparent-copy rows against the
// plain rows, bit for bit, on random samples (special values included).
#include "BxPicBufAPI.h"
#include "Pictures.h"
#include "SimdTestLevels.h"
#include "buffer/TransparentRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace bxpicbuf;

namespace {

// The rows of every level this processor has, plain first.
std::vector<const Blend64Rows*> Levels()
{
    std::vector<const Blend64Rows*> levels;
    for (SimdLevel l : bxpicbuf::test::LevelsToTest())
        levels.push_back(&Blend64RowsAt(l));
    return levels;
}

// Mostly ordinary values, with NaNs, infinities, zeros and subnormals mixed in.
double RandomSample(std::mt19937_64& rng)
{
    const std::uint64_t bits = rng();
    switch (bits % 16) {
    case 0: {
        double v;
        const std::uint64_t raw = rng();
        std::memcpy(&v, &raw, sizeof v);
        return v;
    }
    case 1:
        return (bits & 32) ? -0.0 : 1e-310;
    default:
        return static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 3.0;
    }
}

// Bytes of n random samples, one after the other.
std::vector<unsigned char> RandomSamples(std::size_t n, std::mt19937_64& rng)
{
    std::vector<unsigned char> bytes(8 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = RandomSample(rng);
        std::memcpy(bytes.data() + 8 * i, &v, sizeof v);
    }
    return bytes;
}

const double kWeights[] = {179.0, 0.0, 256.0, -255.0, 512.0, 2147483647.0, -2147483648.0};

}  // namespace

// The entry point uses the rows of the level in use.
TEST(TransparentRows, TheEntryPointUsesTheActiveLevel)
{
    EXPECT_STREQ(Blend64RowsAt(SimdLevel::kPlain).name, "plain");
    for (SimdLevel l : bxpicbuf::test::LevelsToTest()) {
        bxpicbuf::test::ActiveLevelScope scope(l);
        EXPECT_EQ(&Blend64RowsActive(), &Blend64RowsAt(l)) << LevelName(l);
    }
}

// Rows of every width up to 70 at every start offset within 32 bytes (on the
// 8-byte grid and off it), each in blocks that end exactly where the row ends.
TEST(TransparentRows, EveryLevelGivesThePlainBitsAtOddWidthsAndOffsets)
{
    std::mt19937_64 rng(8);
    for (const Blend64Rows* level : Levels()) {
        for (int rule = 0; rule < kBlend64RuleCount; ++rule) {
            for (std::size_t n = 0; n <= 70; ++n) {
                for (const std::size_t offset : {0, 8, 16, 24, 1, 13}) {
                    const double f = kWeights[rng() % (sizeof kWeights / sizeof kWeights[0])];
                    const std::vector<unsigned char> dBytes = RandomSamples(n + 4, rng);
                    const std::vector<unsigned char> sBytes = RandomSamples(n + 4, rng);
                    const std::size_t bytes = offset + 8 * n;
                    std::unique_ptr<unsigned char[]> d(new unsigned char[bytes]);
                    std::unique_ptr<unsigned char[]> s(new unsigned char[bytes]);
                    std::memcpy(d.get(), dBytes.data(), bytes);
                    std::memcpy(s.get(), sBytes.data(), bytes);
                    std::vector<unsigned char> want(d.get(), d.get() + bytes);
                    Blend64RowsAt(SimdLevel::kPlain).rows[rule](want.data() + offset, s.get() + offset, n, f);
                    level->rows[rule](d.get() + offset, s.get() + offset, n, f);
                    ASSERT_EQ(want, std::vector<unsigned char>(d.get(), d.get() + bytes))
                        << level->name << " rule " << rule << " width " << n << " offset " << offset;
                }
            }
        }
    }
}

// A source that is the destination itself, or shifted by a few samples either
// way in the same block, gives what the left-to-right plain rows give.
TEST(TransparentRows, EveryLevelMatchesThePlainOrderWhenRowsShareSamples)
{
    std::mt19937_64 rng(9);
    const std::size_t n = 45, pad = 6;
    for (const Blend64Rows* level : Levels()) {
        for (int rule = 0; rule < kBlend64RuleCount; ++rule) {
            for (int shift = -5; shift <= 5; ++shift) {
                std::vector<unsigned char> block = RandomSamples(n + 2 * pad, rng);
                std::vector<unsigned char> want = block;
                unsigned char* const w = want.data() + 8 * pad;
                unsigned char* const b = block.data() + 8 * pad;
                Blend64RowsAt(SimdLevel::kPlain).rows[rule](w, w + 8 * shift, n, 179.0);
                level->rows[rule](b, b + 8 * shift, n, 179.0);
                ASSERT_EQ(want, block) << level->name << " rule " << rule << " shift " << shift;
            }
        }
    }
}

// The entry point walks the rectangle row by row: the result is the plain rows
// applied to each row of it, nothing else changes. The rectangle reaches the
// last sample of the block.
TEST(TransparentRows, TransparentCopyOfARectangleEqualsThePlainRows)
{
    using bxpicbuf::test::OwnedPic;
    const CBxRect<int> rect(3, 2, 41, 9);
    const struct
    {
        double alpha;
        int rule;
        double f;
    } cases[] = {{0.25, kBlendQuarter, 0.0},
                 {0.5, kBlendHalf, 0.0},
                 {0.75, kBlendThreeQuarters, 0.0},
                 {0.3, kBlendWeighted, 179.0}};
    for (const auto& c : cases) {
        OwnedPic dst(41, 9, 1, 64, 1);
        OwnedPic src(41, 9, 1, 64, 2);
        std::vector<unsigned char> want = dst.Bytes();
        for (int y = rect.top; y < rect.bottom; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * dst.pic.nStride + rect.left * sizeof(double);
            Blend64RowsAt(SimdLevel::kPlain)
                .rows[c.rule](want.data() + at, src.pic.pData + at, rect.Width(), c.f);
        }
        CBxPicBufAPI::TransparentCopy(dst.pic, src.pic, rect, c.alpha);
        EXPECT_EQ(want, dst.Bytes()) << "alpha " << c.alpha;
    }
}

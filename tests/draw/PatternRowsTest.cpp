// Every level of the three-byte fill rows against the plain row, and the
// rectangle operations at every level against the plain level: random
// rectangles, frames and marks of random colours, clipped at every edge,
// and fills large enough to stream their stores.
#include "DrawCanvas.h"
#include "SimdTestLevels.h"
#include "draw/PatternRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace bxpicbuf;
using drawtest::Canvas;

namespace {

CBxColor RandomColor(std::mt19937& rng)
{
    return CBxColor(static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                    static_cast<unsigned char>(rng()));
}

std::vector<unsigned char> PatternOf(const CBxColor& c)
{
    std::vector<unsigned char> p(kPatternBytes);
    for (std::size_t i = 0; i < kPatternBytes; i += 3) {
        p[i] = c.b;
        p[i + 1] = c.g;
        p[i + 2] = c.r;
    }
    return p;
}

}  // namespace

TEST(PatternRows, TheEntryPointsUseTheActiveLevel)
{
    EXPECT_STREQ(PatternFillRowsAt(SimdLevel::kPlain).name, "plain");
    for (SimdLevel l : bxpicbuf::test::LevelsToTest()) {
        bxpicbuf::test::ActiveLevelScope scope(l);
        EXPECT_EQ(&PatternFillRowsActive(), &PatternFillRowsAt(l)) << LevelName(l);
    }
}

// Rows of every length up to a few vectors and some longer, at every offset
// from a 32-byte boundary, in a block that ends where the row ends: a row
// does all its pixels or none, and with the plain row finishing, the bytes
// are those of pixel-by-pixel painting, nothing written before or after.
TEST(PatternRows, EveryLevelPaintsTheBytesOfThePlainRow)
{
    std::mt19937 rng(29);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 80; ++n)
        lengths.push_back(n);
    for (std::size_t n : {95, 96, 97, 127, 128, 129, 333, 1000, 4097})
        lengths.push_back(n);
    for (SimdLevel level : bxpicbuf::test::LevelsToTest()) {
        const PatternFillRows& rows = PatternFillRowsAt(level);
        SCOPED_TRACE(rows.name);
        for (bool streaming : {false, true})
            for (std::size_t n : lengths)
                for (std::size_t off = 0; off < 34; ++off) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " offset " << off << " streaming " << streaming);
                    const CBxColor c = RandomColor(rng);
                    const std::vector<unsigned char> pattern = PatternOf(c);
                    // A 64-byte aligned block, so that off is the offset from a vector boundary.
                    const std::size_t size = off + 3 * n;
                    std::unique_ptr<unsigned char[]> block(new unsigned char[size + 64]);
                    unsigned char* base = block.get() + ((64 - (reinterpret_cast<std::uintptr_t>(block.get()) & 63)) & 63);
                    std::unique_ptr<unsigned char[]> exact(new unsigned char[size]);
                    for (std::size_t i = 0; i < size; ++i)
                        base[i] = static_cast<unsigned char>(rng());
                    std::vector<unsigned char> want(base, base + size);
                    for (std::size_t i = 0; i < n; ++i)
                        std::memcpy(want.data() + off + 3 * i, pattern.data(), 3);

                    // In the aligned block (its end may lie before the block's end) ...
                    const auto row = streaming ? rows.fill3Streaming : rows.fill3;
                    std::size_t done = row(base + off, pattern.data(), n);
                    ASSERT_TRUE(done == 0 || done == n) << done;
                    for (std::size_t i = done; i < n; ++i)
                        std::memcpy(base + off + 3 * i, pattern.data(), 3);
                    if (streaming)
                        rows.endStreaming();
                    ASSERT_EQ(std::vector<unsigned char>(base, base + size), want);

                    // ... and in a block of exactly the row's bytes (a write past it leaves the block).
                    for (std::size_t i = 0; i < size; ++i)
                        exact[i] = i < off ? want[i] : 0x5A;
                    done = row(exact.get() + off, pattern.data(), n);
                    for (std::size_t i = done; i < n; ++i)
                        std::memcpy(exact.get() + off + 3 * i, pattern.data(), 3);
                    if (streaming)
                        rows.endStreaming();
                    ASSERT_EQ(std::vector<unsigned char>(exact.get(), exact.get() + size), want);
                }
    }
}

// The same random calls at every level and at the plain level give the same
// block: rectangles anywhere around and across a picture whose rows start
// at every offset from a vector boundary (margins of 1 to 3 pixels).
TEST(PatternRows, RectanglesFramesAndMarksGiveThePlainBytesAtEveryLevel)
{
    const std::vector<SimdLevel> levels = bxpicbuf::test::VectorLevelsToTest();
    for (int margin = 1; margin <= 3; ++margin) {
        const int W = 203 + margin, H = 61;
        auto draw = [&](Canvas& canvas, std::uint32_t seed) {
            std::mt19937 rng(seed);
            auto coordinate = [&](int size) { return static_cast<int>(rng() % (size + 60)) - 30; };
            for (int i = 0; i < 400; ++i) {
                const CBxColor c = RandomColor(rng), d = RandomColor(rng);
                const int l = coordinate(W), t = coordinate(H), r = coordinate(W), b = coordinate(H);
                const int w = static_cast<int>(rng() % 40) - 4;
                switch (i % 3) {
                case 0: CBxPicBufAPI::FillRect(canvas.pic, CBxRect<int>(l, t, r, b), c); break;
                case 1: CBxPicBufAPI::DrawRectBorder(canvas.pic, CBxRect<int>(l, t, r, b), w, c); break;
                default: CBxPicBufAPI::DrawRectPoint(canvas.pic, l, t, static_cast<int>(rng() % 50), w, c, d); break;
                }
            }
        };
        Canvas plain(W, H, 3, margin);
        {
            bxpicbuf::test::ActiveLevelScope scope(SimdLevel::kPlain);
            draw(plain, 11u + margin);
        }
        for (SimdLevel level : levels) {
            SCOPED_TRACE(testing::Message() << LevelName(level) << " margin " << margin);
            bxpicbuf::test::ActiveLevelScope scope(level);
            Canvas canvas(W, H, 3, margin);
            draw(canvas, 11u + margin);
            ASSERT_EQ(canvas.Block(), plain.Block());
        }
    }
}

// A rectangle and a mark large enough to stream their stores, in a
// sub-picture whose rows start off any vector boundary.
TEST(PatternRows, FillsLargeEnoughToStreamGiveThePlainBytes)
{
    const int W = 3401, H = 3403;
    ASSERT_GE(std::int64_t{W - 2} * (H - 4) * 3, kPatternStreamingBytes);
    ASSERT_GE(std::int64_t{W - 11} * (W - 11) * 3, kPatternStreamingBytes);
    auto draw = [&](Canvas& canvas) {
        CBxPicBufAPI::FillRect(canvas.pic, CBxRect<int>(-5, 4, W - 2, H + 7), CBxColor(1, 2, 3));
        CBxPicBufAPI::DrawRectPoint(canvas.pic, W / 2, H / 2, W / 2 - 5, 9, CBxColor(200, 100, 50),
                                    CBxColor(7, 8, 9));
    };
    Canvas plain(W, H, 3, 1);
    {
        bxpicbuf::test::ActiveLevelScope scope(SimdLevel::kPlain);
        draw(plain);
    }
    for (SimdLevel level : bxpicbuf::test::VectorLevelsToTest()) {
        SCOPED_TRACE(LevelName(level));
        bxpicbuf::test::ActiveLevelScope scope(level);
        Canvas canvas(W, H, 3, 1);
        draw(canvas);
        ASSERT_TRUE(canvas.Block() == plain.Block());
        ASSERT_TRUE(canvas.MarginUntouched());
    }
}

// The thin line walks its path as runs of equal steps. Held against the walk
// it replaced, kept here: the same points in the same order, on random end
// points over the whole 32-bit range cut to pictures of several sizes, and
// the same bytes in the picture, for the thin line (one-byte pixels) and the
// line of width 1 (three-byte pixels).
#include "DrawCanvas.h"
#include "draw/LineWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

using namespace bxpicbuf;
using drawtest::Canvas;

namespace {

using Points = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (a, b): major, minor

// The walk before the runs: one point at a time, the error term tested at
// each step.
Points PointByPoint(const LinePath& p, const PathRun& run)
{
    Points out;
    std::int64_t a = run.a, b = run.b, e = run.e;
    for (std::int64_t n = run.count; n > 0; --n) {
        out.push_back({a, b});
        if (n == 1)
            break;
        if (e < 0) {
            e += 2 * p.db;
        } else {
            e += 2 * (p.db - p.da);
            b += p.sb;
        }
        a += p.sa;
    }
    return out;
}

int Clamped(std::int64_t v) { return static_cast<int>(std::max<std::int64_t>(INT_MIN, std::min<std::int64_t>(INT_MAX, v))); }

int Coordinate(std::mt19937_64& rng, int size)
{
    switch (rng() % 6) {
    case 0: return static_cast<int>(rng() % static_cast<unsigned>(size + 8)) - 4;
    case 1: return static_cast<int>(rng() % static_cast<unsigned>(4 * size)) - 2 * size;
    case 2: return static_cast<int>(rng() % 200001) - 100000;
    case 3: return INT_MIN + static_cast<int>(rng() % 5);
    case 4: return INT_MAX - static_cast<int>(rng() % 5);
    default: return static_cast<int>(static_cast<std::uint32_t>(rng()));
    }
}

}  // namespace

TEST(LineRuns, RunsGiveThePointsOfThePointByPointWalkInItsOrder)
{
    std::mt19937_64 rng(31);
    const int sizes[][2] = {{1, 1}, {7, 5}, {40, 23}, {300, 9}, {9, 300}, {517, 383}};
    int walked = 0;
    for (const auto& size : sizes)
        for (int trial = 0; trial < 4000; ++trial) {
            const int W = size[0], H = size[1];
            int x0 = Coordinate(rng, W), y0 = Coordinate(rng, H), x1 = Coordinate(rng, W), y1 = Coordinate(rng, H);
            if (trial % 2 == 0) {  // from inside the picture
                x0 = static_cast<int>(rng() % static_cast<unsigned>(W));
                y0 = static_cast<int>(rng() % static_cast<unsigned>(H));
            }
            const std::int64_t wobble = static_cast<std::int64_t>(rng() % 9) - 4;
            switch (trial / 2 % 4) {  // flat, steep, near the diagonal, any
            case 0: y1 = Clamped(std::int64_t{y0} + wobble); break;
            case 1: x1 = Clamped(std::int64_t{x0} + wobble); break;
            case 2: y1 = Clamped(std::int64_t{y0} + (std::int64_t{x1} - x0) * (rng() % 2 ? 1 : -1) + wobble); break;
            default: break;
            }
            const LinePath p = MakeLinePath(x0, y0, x1, y1);
            const PathRun run = p.xMajor ? ClipPath(p, 0, W, 0, H) : ClipPath(p, 0, H, 0, W);
            const Points want = PointByPoint(p, run);
            Points got;
            std::vector<std::int64_t> lengths;
            WalkRunsOfEqualSteps(p, run, [&](std::int64_t a, std::int64_t b, std::int64_t n) {
                lengths.push_back(n);
                for (std::int64_t k = 0; k < n; ++k)
                    got.push_back({a + k * p.sa, StraightRuns(p) ? b : b + k * p.sb});
            });
            SCOPED_TRACE(testing::Message() << W << " x " << H << ": " << x0 << "," << y0 << " -> " << x1 << ","
                                            << y1);
            ASSERT_EQ(got, want);
            // Every run is the least length or one more; only the first and the last may be shorter.
            const std::int64_t least = LeastRunLength(p);
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                ASSERT_GE(lengths[i], 1);
                ASSERT_LE(lengths[i], least + 1) << "run " << i;
                if (i > 0 && i + 1 < lengths.size()) {
                    ASSERT_GE(lengths[i], least) << "run " << i;
                }
            }
            walked += want.empty() ? 0 : 1;
        }
    EXPECT_GT(walked, 12000);
}

// The pieces side by side paint each point of the run once: positions
// a * kRow + b decoded back to points, against the point-by-point walk, with
// four pieces (the painting's) and three (other remainders), on the end
// points of the test above.
TEST(LineRuns, PiecesPaintEveryPointOfTheRunOnce)
{
    constexpr std::int64_t kRow = 1 << 20;  // above every coordinate of the pictures below
    std::mt19937_64 rng(41);
    const int sizes[][2] = {{1, 1}, {7, 5}, {300, 9}, {9, 300}, {517, 383}, {64, 2000}};
    for (const auto& size : sizes)
        for (int trial = 0; trial < 2000; ++trial) {
            const int W = size[0], H = size[1];
            int x0 = Coordinate(rng, W), y0 = Coordinate(rng, H), x1 = Coordinate(rng, W), y1 = Coordinate(rng, H);
            if (trial % 2 == 0) {
                x0 = static_cast<int>(rng() % static_cast<unsigned>(W));
                y0 = static_cast<int>(rng() % static_cast<unsigned>(H));
            }
            if (trial % 3 == 0)  // near a column
                x1 = Clamped(std::int64_t{x0} + static_cast<std::int64_t>(rng() % 9) - 4);
            const LinePath p = MakeLinePath(x0, y0, x1, y1);
            const PathRun run = p.xMajor ? ClipPath(p, 0, W, 0, H) : ClipPath(p, 0, H, 0, W);
            Points want = PointByPoint(p, run);
            std::sort(want.begin(), want.end());
            const auto walk = [&](auto pieces) {
                Points got;
                WalkPieces<decltype(pieces)::value>(p, run, run.a * kRow + run.b, p.sa * kRow, p.sb,
                                                    [&](int, std::int64_t o) { got.push_back({o / kRow, o % kRow}); });
                std::sort(got.begin(), got.end());
                return got;
            };
            SCOPED_TRACE(testing::Message() << W << " x " << H << ": " << x0 << "," << y0 << " -> " << x1 << ","
                                            << y1);
            ASSERT_EQ(walk(std::integral_constant<int, 4>{}), want);
            ASSERT_EQ(walk(std::integral_constant<int, 3>{}), want);
        }
}

// The bytes of the whole block (the margins included) after many lines over
// each other, against the point-by-point walk painting pixel by pixel.
TEST(LineRuns, ThinLinesAndLinesOfWidthOneGiveTheBytesOfThePointByPointWalk)
{
    std::mt19937_64 rng(37);
    for (int comp : {1, 3}) {
        const int W = 211, H = 97, margin = 2;
        Canvas canvas(W, H, comp, margin);
        std::vector<unsigned char> want = canvas.Block();
        const std::int64_t stride = std::int64_t{W + 2 * margin} * comp;
        for (int i = 0; i < 3000; ++i) {
            const int x0 = Coordinate(rng, W), y0 = Coordinate(rng, H);
            int x1 = Coordinate(rng, W), y1 = Coordinate(rng, H);
            if (i % 3 == 1)
                y1 = y0 / 2 + static_cast<int>(rng() % 5);  // long flat stretches
            const CBxColor c(static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                             static_cast<unsigned char>(rng()));
            if (comp == 1)
                CBxPicBufAPI::DrawLine(canvas.pic, x0, y0, x1, y1, c);
            else
                CBxPicBufAPI::DrawLine(canvas.pic, x0, y0, x1, y1, 1, c);
            const LinePath p = MakeLinePath(x0, y0, x1, y1);
            const PathRun run = p.xMajor ? ClipPath(p, 0, W, 0, H) : ClipPath(p, 0, H, 0, W);
            for (const auto& ab : PointByPoint(p, run)) {
                const std::int64_t x = p.xMajor ? ab.first : ab.second, y = p.xMajor ? ab.second : ab.first;
                unsigned char* px = want.data() + (y + margin) * stride + (x + margin) * comp;
                if (comp == 1) {
                    px[0] = std::max(c.r, std::max(c.g, c.b));
                } else {
                    px[0] = c.b;
                    px[1] = c.g;
                    px[2] = c.r;
                }
            }
            SCOPED_TRACE(testing::Message() << "comp " << comp << " line " << i << ": " << x0 << "," << y0 << " -> "
                                            << x1 << "," << y1);
            ASSERT_TRUE(canvas.Block() == want);
        }
    }
}

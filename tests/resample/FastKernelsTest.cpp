// What the three fast methods share: agreement with the double kernels,
// index limiting on long spans, hostile maps, large sources and formats.
#include "FastTestPictures.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "KernelCalls.h"
#include "resample/RowSpan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace bxpicbuf;
using fasttest::Map;
using fasttest::Picture;

using bxpicbuf::test::RunWhole;

namespace {

struct FastKernel
{
    const char* name;
    ResampleKernel fast;
    ResampleKernel plain;  // the double kernel of the same method and format
    int comp;
    int taps;
    double margin;
    double shift;
};

const FastKernel kFastKernels[] = {
    {"NearestGray8", NearestFastGray8, NearestGray8, 1, 1, kMarginNearest, 0.0},
    {"NearestRgb8", NearestFastRgb8, NearestRgb8, 3, 1, kMarginNearest, 0.0},
    {"BilinearGray8", BilinearFastGray8, BilinearGray8, 1, 2, kMarginBilinear, 0.5},
    {"BilinearRgb8", BilinearFastRgb8, BilinearRgb8, 3, 2, kMarginBilinear, 0.5},
    {"BicubicGray8", BicubicFastGray8, BicubicGray8, 1, 4, kMarginBicubic, 1.5},
    {"BicubicRgb8", BicubicFastRgb8, BicubicRgb8, 3, 4, kMarginBicubic, 1.5},
};

// Runs a kernel twice, over a destination of 0s and one of 255s, and returns
// the result of the first run and which pixels were written.
struct KernelRun
{
    std::vector<unsigned char> bytes;
    std::vector<bool> written;
};

KernelRun RunKernel(ResampleKernel kernel, const Picture& src, const CBxPicMap& map, int dstW, int dstH, int comp)
{
    Picture dark(dstW, dstH, comp, 8), bright(dstW, dstH, comp, 8);
    dark.Fill(0);
    bright.Fill(255);
    RunWhole(kernel, dark.pic, src.pic, map);
    RunWhole(kernel, bright.pic, src.pic, map);
    KernelRun r{dark.Bytes(), std::vector<bool>(static_cast<std::size_t>(dstW) * dstH)};
    for (int y = 0; y < dstH; ++y)
        for (int x = 0; x < dstW; ++x)
            for (int c = 0; c < comp; ++c)
                if (dark.At(x, y)[c] != 0 || bright.At(x, y)[c] != 255)
                    r.written[static_cast<std::size_t>(y) * dstW + x] = true;
    return r;
}

// Bytes rising by one every nine pixels along x (or y), folded back down
// after 255: neighbouring pixels differ by at most one.
void FillRamp(const Picture& p, bool alongY)
{
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            const int t = (alongY ? y : x) / 9 % 510;
            for (int c = 0; c < p.BytesPerPixel(); ++c)
                p.At(x, y)[c] = static_cast<unsigned char>(t < 256 ? t : 509 - t);
        }
}

double DistanceToInteger(double v) { return std::fabs(v - std::floor(v + 0.5)); }

}  // namespace

TEST(FastKernels, DefaultMapGivesTheDoubleKernelsBytes)
{
    std::mt19937 rng(21);
    for (const FastKernel& k : kFastKernels) {
        for (const auto& size : {std::pair<int, int>{11, 9}, {4, 4}, {7, 12}}) {
            Picture src(size.first, size.second, k.comp, 8);
            src.FillRandom(rng);
            for (const auto& dsize : {size, std::pair<int, int>{size.first + 3, size.second - 1}}) {
                Picture a(dsize.first, dsize.second, k.comp, 8), b(dsize.first, dsize.second, k.comp, 8);
                a.Fill(6);
                b.Fill(6);
                RunWhole(k.fast, a.pic, src.pic, CBxPicMap());
                RunWhole(k.plain, b.pic, src.pic, CBxPicMap());
                EXPECT_EQ(a.Bytes(), b.Bytes()) << k.name << " " << size.first << "x" << size.second;
            }
        }
    }
}

// On general maps the fast kernels write exactly the pixels that the double
// kernels write; values differ only by the rounding of the fixed point: for
// nearest neighbour only where the position lies within the accumulated
// step rounding of a pixel boundary, for the interpolating methods by at
// most one on a smooth source.
TEST(FastKernels, GeneralMapsWriteTheSamePixelsWithinTheRounding)
{
    std::mt19937 rng(22);
    std::uniform_int_distribution<int> side(1, 30);
    for (const FastKernel& k : kFastKernels) {
        int compared = 0;
        for (int trial = 0; trial < 60; ++trial) {
            const int w = side(rng), h = side(rng), dw = side(rng) + 3, dh = side(rng);
            Picture src(w, h, k.comp, 8);
            if (k.taps == 1)
                src.FillRandom(rng, 1, 254);
            else
                fasttest::FillSmooth(src, rng);
            const CBxPicMap map = fasttest::RandomMap(rng, w, h, dw, dh);
            const KernelRun fast = RunKernel(k.fast, src, map, dw, dh, k.comp);
            const KernelRun plain = RunKernel(k.plain, src, map, dw, dh, k.comp);
            ASSERT_EQ(fast.written, plain.written) << k.name << " trial " << trial;
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    if (!fast.written[static_cast<std::size_t>(y) * dw + x])
                        continue;
                    ++compared;
                    const double px = (x * map.dCos + map.dX0) - y * map.dSin;
                    const double py = (y * map.dCos + map.dY0) + x * map.dSin;
                    for (int c = 0; c < k.comp; ++c) {
                        const std::size_t i = (static_cast<std::size_t>(y) * dw + x) * k.comp + c;
                        const int d = std::abs(fast.bytes[i] - plain.bytes[i]);
                        if (k.taps == 1)
                            EXPECT_TRUE(d == 0 || DistanceToInteger(px) < 2e-3 || DistanceToInteger(py) < 2e-3)
                                << k.name << " trial " << trial << " at " << x << "," << y;
                        else
                            EXPECT_LE(d, 1) << k.name << " trial " << trial << " at " << x << "," << y;
                    }
                }
        }
        EXPECT_GT(compared, 1000) << k.name;
    }
}

// Limiting every span's indices gives the same bytes as limiting only the
// spans that need it: the limits never change a sample that lies inside.
TEST(FastKernels, LimitedIndicesChangeNothingOnOrdinaryMaps)
{
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> side(1, 40);
    for (const FastKernel& k : kFastKernels) {
        for (int trial = 0; trial < 80; ++trial) {
            const int w = side(rng), h = side(rng), dw = side(rng), dh = side(rng);
            Picture src(w, h, k.comp, 8), a(dw, dh, k.comp, 8), b(dw, dh, k.comp, 8);
            src.FillRandom(rng);
            a.FillRandom(rng);
            b.SetBytes(a.Bytes());
            const CBxPicMap map = fasttest::RandomMap(rng, w, h, dw, dh);
            RunWhole(k.fast, a.pic, src.pic, map, IndexLimit::kWhereNeeded);
            RunWhole(k.fast, b.pic, src.pic, map, IndexLimit::kEverywhere);
            ASSERT_EQ(a.Bytes(), b.Bytes()) << k.name << " trial " << trial;
        }
    }
}

// A step that conversion rounds up by half a unit runs ahead of the double
// position by 1/131072 pixel per column; over 2000 columns that is more than
// the 0.01 that the margin leaves, so the unlimited index of the last column
// would be one past the last valid first tap. The source is allocated to its
// exact size and the span runs along its last tap row or column: any read
// beyond it fails under AddressSanitizer.
TEST(FastKernels, LongSpansKeepEveryTapInsideTheSource)
{
    const int n = 2048;
    const double step = 1.0 + 0.5 / 65536;
    for (const FastKernel& k : kFastKernels) {
        for (bool alongY : {false, true}) {
            const int w = alongY ? 6 : n, h = alongY ? n : 6;
            Picture src(w, h, k.comp, 8);
            FillRamp(src, alongY);
            const double lastPos = n - k.margin - 0.0001;
            const double startPos = lastPos - (n - 1) * step;
            // Across the span the taps reach the last source row (or column),
            // so that an overshoot would leave the block.
            const double across = 6 - k.margin - 0.49;
            const CBxPicMap map = alongY ? Map(across, startPos, 0.0, step) : Map(startPos, across, step, 0.0);

            // The fixture really overshoots without limits.
            const RowSpanClipper clipper(k.margin, w, h, map.dCos, map.dSin, n);
            const RowSpan rs = clipper.Clip(map.dX0, map.dY0);
            ASSERT_NE(rs.kind, RowSpan::kNothing);
            const int first = rs.kind == RowSpan::kSpan ? rs.first : 0;
            const int end = rs.kind == RowSpan::kSpan ? rs.end : n;
            ASSERT_GT(end - first, 1310);
            const double startAlong = rs.kind == RowSpan::kSpan ? first * step + startPos : startPos;
            const std::int64_t lastFixed =
                ToFixed16(startAlong - k.shift) + static_cast<std::int64_t>(end - first - 1) * ToFixed16(step);
            ASSERT_EQ(lastFixed >> 16, n - k.taps + 1) << k.name;

            const KernelRun fast = RunKernel(k.fast, src, map, n, 1, k.comp);
            const KernelRun plain = RunKernel(k.plain, src, map, n, 1, k.comp);
            EXPECT_EQ(fast.written, plain.written) << k.name;
            for (std::size_t i = 0; i < fast.bytes.size(); ++i)
                ASSERT_LE(std::abs(fast.bytes[i] - plain.bytes[i]), 1) << k.name << " byte " << i;
            if (k.taps == 1) {  // the last column reads the last source column
                EXPECT_EQ(fast.bytes[static_cast<std::size_t>(end - 1) * k.comp], (n - 1) / 9) << k.name;
            }
        }
    }
}

// Maps with NaN, infinite, huge or zero steps and positions: every kernel
// stays inside both pictures, limited and unlimited loops agree, and the
// fast kernel writes the pixels that the double kernel writes.
TEST(FastKernels, HostileMapsAreSafe)
{
    std::mt19937 rng(25);
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {4, 4}, {6, 6}, {9, 5}};
    for (const FastKernel& k : kFastKernels) {
        for (const auto& size : sizes) {
            Picture src(size.first, size.second, k.comp, 8);
            src.FillRandom(rng);
            for (const CBxPicMap& map : fasttest::HostileMaps()) {
                for (const auto& dsize : {std::pair<int, int>{9, 7}, {1, 1}, {40, 2}}) {
                    const KernelRun fast = RunKernel(k.fast, src, map, dsize.first, dsize.second, k.comp);
                    const KernelRun plain = RunKernel(k.plain, src, map, dsize.first, dsize.second, k.comp);
                    EXPECT_EQ(fast.written, plain.written)
                        << k.name << " map " << map.dX0 << " " << map.dY0 << " " << map.dCos << " " << map.dSin;
                    Picture a(dsize.first, dsize.second, k.comp, 8), b(dsize.first, dsize.second, k.comp, 8);
                    a.Fill(5);
                    b.Fill(5);
                    RunWhole(k.fast, a.pic, src.pic, map, IndexLimit::kWhereNeeded);
                    RunWhole(k.fast, b.pic, src.pic, map, IndexLimit::kEverywhere);
                    EXPECT_EQ(a.Bytes(), b.Bytes()) << k.name;
                }
            }
        }
    }
}

// 32768 pixels is the largest size in 16.16; one more goes to the double
// kernel of the same method.
TEST(FastKernels, LargeSourcesMatchTheDoubleKernels)
{
    for (const FastKernel& k : kFastKernels) {
        for (const auto& size : {std::pair<int, int>{32768, 4}, {4, 32768}, {32769, 4}, {4, 32769}}) {
            const bool wide = size.first > 4;
            Picture src(size.first, size.second, k.comp, 8);
            FillRamp(src, !wide);
            // A slightly turned strip along the long side, and the default map.
            const int dw = wide ? size.first : 6, dh = wide ? 5 : size.second;
            CBxPicMap turned = wide ? Map(0.6, 1.9, 1.0, 1e-5) : Map(1.9, 0.6, 1.0, 1e-5);
            for (const CBxPicMap& map : {CBxPicMap(), turned}) {
                Picture a(dw, dh, k.comp, 8), b(dw, dh, k.comp, 8);
                a.Fill(0);
                b.Fill(0);
                RunWhole(k.fast, a.pic, src.pic, map);
                RunWhole(k.plain, b.pic, src.pic, map);
                if (size.first > 32768 || size.second > 32768 || map.dSin == 0.0) {
                    EXPECT_EQ(a.Bytes(), b.Bytes()) << k.name << " " << size.first << "x" << size.second;
                } else {
                    const std::vector<unsigned char> fa = a.Bytes(), fb = b.Bytes();
                    for (std::size_t i = 0; i < fa.size(); ++i)
                        ASSERT_LE(std::abs(fa[i] - fb[i]), 1) << k.name << " byte " << i;
                }
            }
        }
    }
}

TEST(FastKernels, EntryPointsLeaveOtherFormatsUnchanged)
{
    std::mt19937 rng(27);
    const struct
    {
        int comp, bpc;
    } formats[] = {{1, 64}, {3, 16}, {1, 16}, {1, 32}, {3, 32}, {2, 8}};
    for (const auto& f : formats) {
        Picture src(8, 8, f.comp, f.bpc), dst(8, 8, f.comp, f.bpc);
        src.FillRandom(rng);
        dst.FillRandom(rng);
        const std::vector<unsigned char> before = dst.Bytes();
        CBxPicBufAPI::TransformConstantFast(dst.pic, src.pic, CBxPicMap());
        CBxPicBufAPI::TransformBilinearFast(dst.pic, src.pic, CBxPicMap());
        CBxPicBufAPI::TransformBicubicFast(dst.pic, src.pic, CBxPicMap());
        EXPECT_EQ(dst.Bytes(), before) << f.comp << " x " << f.bpc;
    }
}

// Seeded random sources and maps through every fast kernel, folded into one
// checksum per kernel. The inner loops are integer-only and the per-row double
// arithmetic is exact IEEE arithmetic, so the sums must be the same for every
// compiler, flag set and machine; a change of any result shows here. The
// cases are drawn from raw generator output (the standard distributions are
// not the same in every library), and the maps avoid sin and cos.
TEST(FastKernels, ResultsArePinnedByChecksum)
{
    const std::uint64_t expected[] = {1824103542808361328ull, 4982186504280799981ull, 17391582272876775287ull,
                                      5472647367127137049ull, 2828020892660293313ull, 16752209213554914810ull};
    for (std::size_t n = 0; n < sizeof kFastKernels / sizeof kFastKernels[0]; ++n) {
        const FastKernel& k = kFastKernels[n];
        std::mt19937 rng(1000 + static_cast<unsigned>(n));
        const auto pick = [&rng](int lo, int hi) {
            return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
        };
        std::uint64_t hash = 14695981039346656037ull;
        for (int trial = 0; trial < 40; ++trial) {
            const int w = pick(1, 24), h = pick(1, 24), dw = pick(1, 30), dh = pick(1, 30);
            Picture src(w, h, k.comp, 8), dst(dw, dh, k.comp, 8);
            for (int i = 0; i < src.pic.nSize; ++i)
                src.pic.pData[i] = static_cast<unsigned char>(rng() >> 24);
            dst.Fill(static_cast<unsigned char>(trial));
            // Drawn one by one: the order in which a call's arguments are
            // evaluated differs between compilers.
            const double dSin = pick(-9000, 9000) / 4099.0;
            const double dCos = pick(-9000, 9000) / 4099.0;
            const double dY0 = pick(-4000, 30000) / 1000.0;
            const double dX0 = pick(-4000, 30000) / 1000.0;
            const CBxPicMap map = Map(dX0, dY0, dCos, dSin);
            RunWhole(k.fast, dst.pic, src.pic, map);
            for (unsigned char b : dst.Bytes())
                hash = (hash ^ b) * 1099511628211ull;
        }
        EXPECT_EQ(hash, expected[n]) << k.name;
    }
}

// The tiled walk of the destination, held byte for byte against the walk of
// whole rows at the plain level, for every kernel at every level: tile edges
// at every column (so on the first and last column of every span and inside
// it), at small odd widths, and tiles wider than every span; bands of two
// rows up to the largest band; Gray8 sources read directly and through tile
// copies. Random maps, and maps on exact halves and
// quarters of a pixel (the ties of every rounding step). The destination is
// a sub-picture, so bytes beside it count too.
#include "FastTestPictures.h"
#include "SimdTestLevels.h"
#include "core/CpuFeatures.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "KernelCalls.h"
#include "resample/RowSpan.h"
#include "resample/TileCopy.h"
#include "resample/Tiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace bxpicbuf;
using fasttest::Map;
using fasttest::Picture;

using bxpicbuf::test::RunWhole;

namespace {

struct Kernel
{
    const char* name;
    ResampleKernel run;
    int comp;
    int bpc;
    double margin;
};

const Kernel kKernels[] = {
    {"NearestFastGray8", NearestFastGray8, 1, 8, kMarginNearest},
    {"NearestFastRgb8", NearestFastRgb8, 3, 8, kMarginNearest},
    {"BilinearFastGray8", BilinearFastGray8, 1, 8, kMarginBilinear},
    {"BilinearFastRgb8", BilinearFastRgb8, 3, 8, kMarginBilinear},
    {"BicubicFastGray8", BicubicFastGray8, 1, 8, kMarginBicubic},
    {"BicubicFastRgb8", BicubicFastRgb8, 3, 8, kMarginBicubic},
    {"NearestGray8", NearestGray8, 1, 8, kMarginNearest},
    {"NearestRgb8", NearestRgb8, 3, 8, kMarginNearest},
    {"NearestGray64", NearestGray64, 1, 64, kMarginNearest},
    {"BilinearGray8", BilinearGray8, 1, 8, kMarginBilinear},
    {"BilinearRgb8", BilinearRgb8, 3, 8, kMarginBilinear},
    {"BilinearGray64", BilinearGray64, 1, 64, kMarginBilinear},
    {"BicubicGray8", BicubicGray8, 1, 8, kMarginBicubic},
    {"BicubicRgb8", BicubicRgb8, 3, 8, kMarginBicubic},
    {"BicubicGray64", BicubicGray64, 1, 64, kMarginBicubic},
};

// Whole rows, then tiles: edges at every column, small odd widths, a band
// of two rows, the largest band, and tiles wider than any span here.
const TileShape kWholeRows{1, INT_MAX};
const TileShape kShapes[] = {{2, 1}, {3, 1}, {2, 5}, {5, 3}, {7, 16}, {kMaxTileRows, 2}, {kMaxTileRows, 4096}};

// Sets the tile shape for one scope, and restores the choice.
class TileScope
{
public:
    explicit TileScope(TileShape shape) { OverrideTileShape(shape); }
    ~TileScope() { OverrideTileShape({0, 0}); }
    TileScope(const TileScope&) = delete;
    TileScope& operator=(const TileScope&) = delete;
};

// Sets whether Gray8 kernels read through tile copies for one scope, and
// restores the rule.
class TileCopyScope
{
public:
    explicit TileCopyScope(TileCopyUse use) { OverrideTileCopy(use); }
    ~TileCopyScope() { OverrideTileCopy(TileCopyUse::kByStride); }
    TileCopyScope(const TileCopyScope&) = delete;
    TileCopyScope& operator=(const TileCopyScope&) = delete;
};

// Runs the kernel in whole rows at the plain level, then in every tile shape
// at every level, with and without tile copies, over copies of the same
// destination (a sub-picture of dstParent), and expects the whole parent
// block to come out the same.
void ExpectTilesAgree(const Kernel& k, const SBxPicBuf& src, Picture& dstParent, const CBxRect<int>& dstRect,
                      const CBxPicMap& map, const std::string& what)
{
    const std::vector<unsigned char> before = dstParent.Bytes();
    SBxPicBuf dst;
    CBxPicBufAPI::Init(dst);
    CBxPicBufAPI::SubPic(dst, dstParent.pic, dstRect);
    std::vector<unsigned char> whole;
    {
        TileScope scope(kWholeRows);
        RunWhole(k.run, dst, src, map, SimdLevel::kPlain);
        whole = dstParent.Bytes();
    }
    for (SimdLevel level : bxpicbuf::test::LevelsToTest()) {
        for (const TileShape shape : kShapes) {
            for (const TileCopyUse use : {TileCopyUse::kNever, TileCopyUse::kAlways}) {
                TileScope scope(shape);
                TileCopyScope copies(use);
                dstParent.SetBytes(before);
                RunWhole(k.run, dst, src, map, level);
                ASSERT_EQ(dstParent.Bytes(), whole)
                    << k.name << " at " << LevelName(level) << " in tiles of " << shape.rows << " x " << shape.columns
                    << (use == TileCopyUse::kAlways ? " read through copies" : "") << ": " << what;
            }
        }
    }
}

}  // namespace

// Turned, scaled and shifted maps over sources and destinations of odd sizes,
// the destination inside a larger picture: spans of every length start and
// end anywhere, many of them shorter than a tile, rows without a span among
// them.
TEST(Tiles, RandomMapsGiveTheBytesOfWholeRows)
{
    std::mt19937 rng(181);
    std::uniform_int_distribution<int> side(4, 50), pad(0, 4);
    for (const Kernel& k : kKernels) {
        for (int trial = 0; trial < 12; ++trial) {
            const int w = side(rng), h = side(rng), dw = side(rng) + 8, dh = side(rng) % 24 + 1;
            const int dx = pad(rng), dy = pad(rng);
            Picture src(w, h, k.comp, k.bpc);
            Picture dstParent(dw + dx + pad(rng), dh + dy + pad(rng), k.comp, k.bpc);
            src.FillRandom(rng);
            dstParent.FillRandom(rng);
            const CBxPicMap map = fasttest::RandomMap(rng, w, h, dw, dh);
            ExpectTilesAgree(k, src.pic, dstParent, CBxRect<int>(dx, dy, dx + dw, dy + dh), map,
                             "trial " + std::to_string(trial));
        }
    }
}

// Positions on exact halves and quarters, turned by steps of halves and
// quarters (rows cross source rows and columns at ties), forwards and
// backwards.
TEST(Tiles, TiesGiveTheBytesOfWholeRows)
{
    std::mt19937 rng(182);
    struct Step
    {
        double c, s;
    };
    const Step steps[] = {{0.5, 0.25}, {1.0, 0.5}, {-0.5, 0.75}, {0.25, -0.5}, {0.0, 1.0}, {1.0, 0.0}};
    for (const Kernel& k : kKernels) {
        Picture src(40, 40, k.comp, k.bpc);
        src.FillRandom(rng);
        for (const Step st : steps) {
            for (double start : {0.5, 0.75, 1.25}) {
                Picture dst(37, 19, k.comp, k.bpc);
                dst.FillRandom(rng);
                const CBxPicMap map = Map(20.0 + start, 10.0 + start, st.c, st.s);
                ExpectTilesAgree(k, src.pic, dst, CBxRect<int>(0, 0, 37, 19), map,
                                 "step " + std::to_string(st.c) + ", " + std::to_string(st.s) + " start " +
                                     std::to_string(start));
            }
        }
    }
}

// Maps no caller should pass, walked in tiles: the same bytes as whole rows
// (and, under the sanitizers, no read or write outside the pictures).
TEST(Tiles, HostileMapsGiveTheBytesOfWholeRows)
{
    std::mt19937 rng(183);
    const std::vector<CBxPicMap> maps = fasttest::HostileMaps();
    for (const Kernel& k : kKernels) {
        Picture src(9, 8, k.comp, k.bpc);
        src.FillRandom(rng);
        for (std::size_t i = 0; i < maps.size(); ++i) {
            Picture dst(23, 7, k.comp, k.bpc);
            dst.FillRandom(rng);
            ExpectTilesAgree(k, src.pic, dst, CBxRect<int>(0, 0, 23, 7), maps[i], "hostile map " + std::to_string(i));
        }
    }
}

// The shape a call gets: whole rows where one row's source footprint is
// small or the map is unusable, tiles of whole 16-column multiples otherwise,
// narrower where the destination shrinks the source.
TEST(Tiles, ShapeFollowsTheMapAndTheFormat)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto turn = [](double angle, double scale) {
        return fasttest::TurnMap(angle, scale, 8192, 8192, 8192, 8192);
    };
    EXPECT_EQ(ChooseTile(turn(30.0, 1.0), 512, 1, 1).rows, 1);
    EXPECT_EQ(ChooseTile(turn(0.0, 1.0), 8192, 3, 4).rows, 1);  // along source rows
    EXPECT_EQ(ChooseTile(Map(0.0, 0.0, nan, 0.5), 8192, 1, 2).rows, 1);
    EXPECT_EQ(ChooseTile(Map(0.0, 0.0, 0.5, inf), 8192, 1, 2).rows, 1);
    EXPECT_EQ(ChooseTile(Map(0.0, 0.0, 1e300, -1e300), 8192, 1, 2).rows, 1);
    EXPECT_EQ(ChooseTile(turn(30.0, 1.0), 0, 1, 1).rows, 1);
    EXPECT_EQ(ChooseTile(turn(30.0, 1.0), 1024, 3, 2).rows, 1);
    for (const int bytes : {1, 3, 8}) {
        const TileShape unit = ChooseTile(turn(30.0, 1.0), 8192, bytes, 2);
        const TileShape shrink = ChooseTile(turn(30.0, 1.0 / 3.0), 8192, bytes, 2);
        const TileShape tiny = ChooseTile(turn(30.0, 1e-3), 8192, bytes, 2);
        for (const TileShape t : {unit, shrink, tiny}) {
            EXPECT_GT(t.rows, 1);
            EXPECT_LE(t.rows, kMaxTileRows);
            EXPECT_GE(t.columns, 16);
            EXPECT_EQ(t.columns % 16, 0);
        }
        EXPECT_LT(shrink.columns, unit.columns) << bytes;
        EXPECT_EQ(tiny.columns, 16) << bytes;
    }
}

// Which sources are read through tile copies by the rule: Gray8 rows a
// multiple of 2048 bytes apart, for the bicubic kernels and the double
// bilinear one at any size and for the others from 8 MB on; never Rgb8;
// the override for every Gray8 source or none.
TEST(Tiles, CopiesFollowTheStrideTheSizeAndTheMethod)
{
    struct Case
    {
        int stride, height, bytes, taps;
        bool fixedPoint, copies;
    };
    const Case cases[] = {
        {2048, 64, 1, 4, true, true},     {4096, 16, 1, 4, false, true},   {2048, 64, 1, 1, true, false},
        {2048, 64, 1, 2, true, false},    {2048, 64, 1, 2, false, true},   {2048, 64, 1, 1, false, false},
        {2048, 4096, 1, 1, true, true},   {16384, 512, 1, 2, true, true},  {1024, 16384, 1, 2, true, false},
        {2112, 8192, 1, 4, false, false}, {6144, 4096, 3, 4, true, false}, {6144, 4096, 3, 2, false, false},
    };
    for (const Case& c : cases) {
        SBxPicBuf src;
        CBxPicBufAPI::Init(src);
        src.nStride = c.stride;
        src.nHeight = c.height;
        src.nWidth = c.stride / c.bytes;
        EXPECT_EQ(CopiesTiles(src, c.bytes, c.taps, c.fixedPoint), c.copies)
            << "stride " << c.stride << ", " << c.height << " rows, " << c.bytes << " bytes, " << c.taps << " taps, "
            << (c.fixedPoint ? "fixed point" : "double");
    }
    SBxPicBuf odd;
    CBxPicBufAPI::Init(odd);
    odd.nStride = 2112;
    odd.nHeight = 16;
    {
        TileCopyScope scope(TileCopyUse::kAlways);
        EXPECT_TRUE(CopiesTiles(odd, 1, 1, true));
        EXPECT_FALSE(CopiesTiles(odd, 3, 1, false));
    }
    odd.nStride = 4096;
    TileCopyScope scope(TileCopyUse::kNever);
    EXPECT_FALSE(CopiesTiles(odd, 1, 4, true));
}

// A Gray8 source whose rows lie 2048 bytes apart, 8 MB in all, turned in the
// tiles the kernels choose, so that the rule copies every tile (every Gray8
// kernel, fixed point and double): the bytes of the same walk read directly. Tiles near the source's edges, whose boxes
// pass its last row, read directly there.
TEST(Tiles, CopiedTilesOfAWideSourceGiveTheBytesOfDirectReads)
{
    std::mt19937 rng(184);
    Picture parent(2048, 4096, 1, 8);
    parent.FillRandom(rng);
    SBxPicBuf src;
    CBxPicBufAPI::Init(src);
    CBxPicBufAPI::SubPic(src, parent.pic, CBxRect<int>(1700, 0, 2048, 4096));
    const ResampleKernel kernels[] = {NearestFastGray8, BilinearFastGray8, BicubicFastGray8,
                                      NearestGray8,     BilinearGray8,     BicubicGray8};
    for (const ResampleKernel run : kernels) {
        for (const double angle : {30.0, -100.0, 200.0}) {
            Picture dst(340, 290, 1, 8);
            const CBxPicMap map = fasttest::TurnMap(angle, 1.1, 348, 4096, 340, 290, 3.0, -2.0);
            std::vector<unsigned char> direct;
            {
                TileCopyScope scope(TileCopyUse::kNever);
                dst.Fill(0);
                RunWhole(run, dst.pic, src, map);
                direct = dst.Bytes();
            }
            for (SimdLevel level : bxpicbuf::test::LevelsToTest()) {
                dst.Fill(0);
                RunWhole(run, dst.pic, src, map, level);
                ASSERT_EQ(dst.Bytes(), direct) << "angle " << angle << " at " << LevelName(level);
            }
        }
    }
}

// The vector loops of the resampling kernels at every instruction-set level
// this processor has, held byte for byte against the plain loops: random sources
// and maps, odd widths, rows that start at odd addresses, spans that end at
// the source's last byte, long spans and hostile maps. Pictures own blocks of
// exactly their size, so a read past them is reported by AddressSanitizer.
#include "FastTestPictures.h"
#include "SimdTestLevels.h"
#include "core/CpuFeatures.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"
#include "KernelCalls.h"
#include "resample/RowSpan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    int taps;
    double margin;
    int bpc = 8;
};

// The fixed-point kernels, then the double ones that have vector loops.
const Kernel kKernels[] = {
    {"NearestFastGray8", NearestFastGray8, 1, 1, kMarginNearest},
    {"NearestFastRgb8", NearestFastRgb8, 3, 1, kMarginNearest},
    {"BilinearFastGray8", BilinearFastGray8, 1, 2, kMarginBilinear},
    {"BilinearFastRgb8", BilinearFastRgb8, 3, 2, kMarginBilinear},
    {"BicubicFastGray8", BicubicFastGray8, 1, 4, kMarginBicubic},
    {"BicubicFastRgb8", BicubicFastRgb8, 3, 4, kMarginBicubic},
    {"NearestGray8", NearestGray8, 1, 1, kMarginNearest},
    {"NearestRgb8", NearestRgb8, 3, 1, kMarginNearest},
    {"NearestGray64", NearestGray64, 1, 1, kMarginNearest, 64},
    {"BilinearGray8", BilinearGray8, 1, 2, kMarginBilinear},
    {"BilinearRgb8", BilinearRgb8, 3, 2, kMarginBilinear},
    {"BilinearGray64", BilinearGray64, 1, 2, kMarginBilinear, 64},
    {"BicubicGray8", BicubicGray8, 1, 4, kMarginBicubic},
    {"BicubicRgb8", BicubicRgb8, 3, 4, kMarginBicubic},
    {"BicubicGray64", BicubicGray64, 1, 4, kMarginBicubic, 64},
};

// Runs the kernel at the plain level and at every vector level over copies of
// the same destination (a sub-picture of `dstParent`) and expects the whole
// parent block to come out the same, so bytes beside the sub-picture count.
void ExpectLevelsAgree(const Kernel& k, const SBxPicBuf& src, Picture& dstParent, const CBxRect<int>& dstRect,
                       const CBxPicMap& map, const std::string& what)
{
    const std::vector<unsigned char> before = dstParent.Bytes();
    SBxPicBuf dst;
    CBxPicBufAPI::Init(dst);
    CBxPicBufAPI::SubPic(dst, dstParent.pic, dstRect);
    RunWhole(k.run, dst, src, map, SimdLevel::kPlain);
    const std::vector<unsigned char> plain = dstParent.Bytes();
    for (SimdLevel level : bxpicbuf::test::VectorLevelsToTest()) {
        dstParent.SetBytes(before);
        RunWhole(k.run, dst, src, map, level);
        ASSERT_EQ(dstParent.Bytes(), plain) << k.name << " at " << LevelName(level) << ": " << what;
    }
}

}  // namespace

// Sources and destinations of odd sizes, both as sub-pictures of larger
// pictures at odd columns (rows that start at odd addresses and lie further
// apart than their width) and as pictures of their own, turned, scaled and
// shifted at random; every third map enlarges without turning (rows step
// along one source row by at most a pixel), at whole and random scales.
TEST(SimdLevels, RandomMapsGiveThePlainBytes)
{
    std::mt19937 rng(81);
    std::uniform_int_distribution<int> side(1, 70), pad(0, 5), coin(0, 1);
    std::uniform_real_distribution<double> zoom(1.0, 4.0), shift(-3.0, 3.0);
    const double zoomScales[] = {1.0, 2.0, 1.0 + 1e-5, 0.0};  // 0: a random scale
    for (const Kernel& k : kKernels) {
        for (int trial = 0; trial < 120; ++trial) {
            const int w = side(rng), h = side(rng), dw = side(rng) + 10, dh = side(rng) % 20 + 1;
            const bool sub = coin(rng) == 1;
            const int sx = sub ? pad(rng) : 0, sy = sub ? pad(rng) : 0;
            const int dx = sub ? pad(rng) : 0, dy = sub ? pad(rng) : 0;
            Picture srcParent(w + sx + (sub ? pad(rng) : 0), h + sy, k.comp, k.bpc);
            Picture dstParent(dw + dx + (sub ? pad(rng) : 0), dh + dy, k.comp, k.bpc);
            srcParent.FillRandom(rng);
            dstParent.FillRandom(rng);
            SBxPicBuf src;
            CBxPicBufAPI::Init(src);
            CBxPicBufAPI::SubPic(src, srcParent.pic, CBxRect<int>(sx, sy, sx + w, sy + h));
            CBxPicMap map = fasttest::RandomMap(rng, w, h, dw, dh);
            if (trial % 3 == 0) {
                const double scale = zoomScales[trial / 3 % 4];
                map = fasttest::TurnMap(0.0, scale > 0 ? scale : zoom(rng), w, h, dw, dh, shift(rng), shift(rng));
            }
            ExpectLevelsAgree(k, src, dstParent, CBxRect<int>(dx, dy, dx + dw, dy + dh), map,
                              "trial " + std::to_string(trial));
        }
    }
}

// Spans that read the source's last row up to its last pixel: whole-word
// reads there would pass the end of the block, so the vector loops must
// leave those spans (or their ends) to the plain loop.
TEST(SimdLevels, SpansEndingAtTheLastSourcePixelGiveThePlainBytes)
{
    std::mt19937 rng(82);
    for (const Kernel& k : kKernels) {
        for (int w : {8, 9, 16, 17, 33}) {
            const int h = 6;
            Picture src(w, h, k.comp, k.bpc);
            src.FillRandom(rng);
            // Along the last tap row, from the first to the last valid column,
            // with steps just below and at one pixel.
            const double y = h - k.margin - 1e-3;
            for (double step : {1.0, 1.0 - 1.0 / 65536, 0.5}) {
                const int dw = static_cast<int>((w - 2 * k.margin) / step) + 3;
                Picture dst(dw, 2, k.comp, k.bpc);
                dst.FillRandom(rng);
                ExpectLevelsAgree(k, src.pic, dst, CBxRect<int>(0, 0, dw, 2), Map(k.margin, y, step, 0.0),
                                  "width " + std::to_string(w) + " step " + std::to_string(step));
                // The same backwards, from the last column to the first.
                ExpectLevelsAgree(k, src.pic, dst, CBxRect<int>(0, 0, dw, 2), Map(w - k.margin - 1e-3, y, -step, 0.0),
                                  "backwards");
            }
        }
    }
}

// Spans long enough for the rounded step to carry the index past the source
// (they go through the limited loop), next to ones that stay just inside.
TEST(SimdLevels, LongSpansGiveThePlainBytes)
{
    std::mt19937 rng(83);
    const int n = 2100;
    for (const Kernel& k : kKernels) {
        Picture src(n, 7, k.comp, k.bpc);
        src.FillRandom(rng);
        for (double step : {1.0 + 0.5 / 65536, 1.0 - 0.4 / 65536, 0.999}) {
            Picture dst(n, 3, k.comp, k.bpc);
            dst.FillRandom(rng);
            const double start = (n - k.margin - 1e-4) - (n - 1) * step;
            ExpectLevelsAgree(k, src.pic, dst, CBxRect<int>(0, 0, n, 3), Map(start, 7 - k.margin - 0.3, step, -1e-4),
                              "step " + std::to_string(step));
        }
    }
}

// Runs that stay on one pair of source rows (no change of y along a row):
// zooms, mirrors and reductions, some too strong for a chunk of columns to
// read its taps from one short stretch of the source, with runs longer than
// a chunk and of every length modulo 4, in sources that are sub-pictures
// (odd row addresses) and ones whose last row ends the block.
TEST(SimdLevels, RunsAlongOneSourceRowGiveThePlainBytes)
{
    std::mt19937 rng(85);
    std::uniform_real_distribution<double> offset(-2.0, 2.0);
    const double steps[] = {0.5, 1.0 / 3.0, 0.999, 1.0, 2.0, 2.5, 3.0, -0.5, -1.0, -2.7, 1e-3};
    for (const Kernel& k : kKernels) {
        Picture srcParent(203, 6, k.comp, k.bpc);
        srcParent.FillRandom(rng);
        SBxPicBuf sub;
        CBxPicBufAPI::Init(sub);
        CBxPicBufAPI::SubPic(sub, srcParent.pic, CBxRect<int>(3, 1, 200, 6));
        for (const SBxPicBuf* src : {&srcParent.pic, &sub}) {
            const int w = src->nWidth, h = src->nHeight;
            for (double step : steps) {
                for (int dw : {7, 130, 131, 133}) {
                    Picture dst(dw, 3, k.comp, k.bpc);
                    dst.FillRandom(rng);
                    const double x0 = (step > 0 ? k.margin : w - k.margin - 1e-3) + offset(rng);
                    // Rows of the map step y by the step, so the three rows
                    // land on different source rows, the last one near the bottom.
                    const double y0 = h - k.margin - 1e-3 - 2 * std::min(std::fabs(step), 1.0);
                    ExpectLevelsAgree(k, *src, dst, CBxRect<int>(0, 0, dw, 3), Map(x0, y0, step, 0.0),
                                      "step " + std::to_string(step) + " width " + std::to_string(dw));
                }
            }
        }
    }
}

TEST(SimdLevels, HostileMapsGiveThePlainBytes)
{
    std::mt19937 rng(84);
    for (const Kernel& k : kKernels) {
        for (const auto& size : {std::pair<int, int>{1, 1}, {4, 4}, {9, 5}, {23, 17}}) {
            Picture src(size.first, size.second, k.comp, k.bpc);
            src.FillRandom(rng);
            for (const CBxPicMap& map : fasttest::HostileMaps()) {
                Picture dst(41, 3, k.comp, k.bpc);
                dst.FillRandom(rng);
                ExpectLevelsAgree(k, src.pic, dst, CBxRect<int>(0, 0, 41, 3), map, "hostile map");
            }
        }
    }
}

// Positions on exact halves and quarters of a pixel (ties of every rounding
// step: the double kernels' + 0.5, the fixed-point + 32768), along rows and
// down columns, at steps of whole, half and quarter pixels, forwards and
// backwards, with destination rows of every length up to two AVX2 vectors
// and a few more, so that every remainder of a vector loop is met.
TEST(SimdLevels, TiesAndQuarterPositionsGiveThePlainBytes)
{
    std::mt19937 rng(86);
    const double steps[] = {1.0, 0.5, 0.25, 1.5, 2.0, -0.5, -1.0};
    const double starts[] = {0.5, 0.75, 1.0, 1.25, 2.5};
    for (const Kernel& k : kKernels) {
        Picture src(48, 12, k.comp, k.bpc);
        src.FillRandom(rng);
        for (double step : steps) {
            for (double start : starts) {
                for (int dw = 1; dw <= 40; ++dw) {
                    Picture dst(dw, 3, k.comp, k.bpc);
                    dst.FillRandom(rng);
                    const double x0 = step > 0 ? start + k.margin : 48 - k.margin - start;
                    const std::string what = "step " + std::to_string(step) + " start " + std::to_string(start) +
                                             " width " + std::to_string(dw);
                    // Along rows (cos = step, sin = 0), then down columns.
                    ExpectLevelsAgree(k, src.pic, dst, CBxRect<int>(0, 0, dw, 3), Map(x0, 2.5 + start, step, 0.0),
                                      what);
                    ExpectLevelsAgree(
                        k, src.pic, dst, CBxRect<int>(0, 0, dw, 3),
                        Map(20.5 + start, 12 > dw * std::fabs(step) ? 1.0 + start : 1.0, 0.0, step * 0.25),
                        what + " down");
                }
            }
        }
    }
}

// The entry points at every level that the override can select give the
// bytes of the plain level, for every method, speed and format.
TEST(SimdLevels, EntryPointsGiveThePlainBytesAtEveryActiveLevel)
{
    std::mt19937 rng(87);
    struct Format
    {
        int comp, bpc;
    };
    for (const Format f : {Format{1, 8}, Format{3, 8}, Format{1, 64}}) {
        Picture src(61, 47, f.comp, f.bpc);
        src.FillRandom(rng);
        for (int interp = eBxConstant; interp <= eBxBicubic; ++interp) {
            for (bool fast : {false, true}) {
                const CBxPicMap map = fasttest::TurnMap(23.0, 0.8, 61, 47, 70, 50, 0.25, 0.5);
                Picture dst(70, 50, f.comp, f.bpc);
                dst.FillRandom(rng);
                const std::vector<unsigned char> before = dst.Bytes();
                const auto run = [&](SimdLevel level) {
                    bxpicbuf::test::ActiveLevelScope scope(level);
                    dst.SetBytes(before);
                    CBxPicBufAPI::Transform(dst.pic, CBxRect<int>(0, 0, 70, 50), src.pic, map,
                                            static_cast<EBxInterpolation>(interp), fast);
                    return dst.Bytes();
                };
                const std::vector<unsigned char> plain = run(SimdLevel::kPlain);
                for (SimdLevel level : bxpicbuf::test::VectorLevelsToTest())
                    ASSERT_EQ(run(level), plain) << "method " << interp << (fast ? " fast" : "") << ", " << f.comp
                                                 << "x" << f.bpc << " bits at " << LevelName(level);
            }
        }
    }
}

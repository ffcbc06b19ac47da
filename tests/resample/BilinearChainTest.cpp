// The vector loops of the double bilinear kernels take the positions of
// eight columns at a time from a progression wherever the chain of additions
// allows it, and step by the additions where it does not. Rows whose chains
// leave the progression in each way it can be left, held byte for byte
// against the plain loop at every vector level.
#include "FastTestPictures.h"
#include "SimdTestLevels.h"
#include "core/CpuFeatures.h"
#include "resample/Kernels.h"
#include "KernelCalls.h"

#include <gtest/gtest.h>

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
    int comp, bpc;
};
const Kernel kKernels[] = {
    {"BilinearGray8", BilinearGray8, 1, 8},
    {"BilinearRgb8", BilinearRgb8, 3, 8},
    {"BilinearGray64", BilinearGray64, 1, 64},
};

struct Case
{
    const char* what;
    double x0, y0, c, s;  // the map: column i of row 0 samples (x0 + i c, y0 + i s), less half a pixel
};
// The source is 300 x 100 pixels; every destination row has 150 columns.
const Case kCases[] = {
    // From u = 2.25 on, every addition of 1 + 2^-52 in [2, 4) is a tie
    // (half the unit 2^-51 there); v steps by 0.5 + 2^-53, a tie in [1, 2).
    {"ties at small positions", 2.75, 1.75, 1.0 + 0x1p-52, 0.5 + 0x1p-53},
    // 1 + 2^-46 ties in [128, 256), reached after 28 columns.
    {"ties at large positions", 100.5, 20.5, 1.0 + 0x1p-46, 1.0 / 3.0},
    // Steps that leave the position where it is, starting at a power of two
    // (the progression needs a position inside its binade) and inside one.
    {"tiny steps at a power of two", 4.5, 32.5, 1e-17, -1e-17},
    {"tiny steps inside a binade", 5.5, 40.0, -1e-17, 1e-17},
    // From 4 downwards, an addition of -3e-16 rounds below 4 (to the finer
    // unit there) although it would not round away from 4 above it.
    {"steps into the finer binade below", 4.5, 8.5, -3e-16, 3e-16},
    // From 6 down by 0.25 + 3 * 2^-53, eight columns in [4, 8) progress by
    // -0.25 to 4 exactly, but the eighth addition rounds to 4 - 2^-51.
    {"down onto a power of two", 6.5, 50.5, -(0.25 + 0x1.8p-52), 0.01},
    // Across every power of two from 1/2 to 256, forwards and backwards,
    // from the first and the last column the margin allows.
    {"across powers of two", 1.1, 0.75, 1.37, 0.6},
    {"backwards across powers of two", 250.5, 99.2, -1.37, -0.6},
    {"from the first column", 0.5, 0.5, 0.999, 0.25},
};

}  // namespace

TEST(BilinearChain, RowsThatLeaveTheProgressionGiveThePlainBytes)
{
    std::mt19937 rng(91);
    for (const Kernel& k : kKernels) {
        Picture src(300, 100, k.comp, k.bpc);
        src.FillRandom(rng);
        for (const Case& c : kCases) {
            Picture dst(150, 3, k.comp, k.bpc);
            dst.FillRandom(rng);
            const std::vector<unsigned char> before = dst.Bytes();
            const CBxPicMap map = Map(c.x0, c.y0, c.c, c.s);
            RunWhole(k.run, dst.pic, src.pic, map, SimdLevel::kPlain);
            const std::vector<unsigned char> plain = dst.Bytes();
            EXPECT_NE(plain, before) << k.name << ": " << c.what << " writes nothing";
            for (SimdLevel level : bxpicbuf::test::VectorLevelsToTest()) {
                dst.SetBytes(before);
                RunWhole(k.run, dst.pic, src.pic, map, level);
                EXPECT_EQ(dst.Bytes(), plain) << k.name << " at " << LevelName(level) << ": " << c.what;
            }
        }
    }
}

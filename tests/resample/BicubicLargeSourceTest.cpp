// Double bicubic resampling from sources larger than the last-level cache,
// where the vector rows fetch the taps of columns far ahead into the caches:
// the fetches are hints, held within the source, and change no byte.
#include "FastTestPictures.h"
#include "SimdTestLevels.h"
#include "core/CpuFeatures.h"
#include "resample/Kernels.h"
#include "KernelCalls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace bxpicbuf;
using fasttest::Picture;

using bxpicbuf::test::RunWhole;

namespace {

using Kernel = ResampleKernel;

// Random bytes, a word of the generator at a time (the pictures are large).
void FillRandomWords(const Picture& p, std::mt19937& rng)
{
    for (int i = 0; i + 4 <= p.pic.nSize; i += 4) {
        const std::uint32_t w = rng();
        std::memcpy(p.pic.pData + i, &w, 4);
    }
}

// Rows turned across each corner of the source, in each direction of travel,
// so that the columns ahead of a row run out past every edge.
TEST(BicubicLargeSource, RowsAcrossEveryEdgeGiveThePlainBytes)
{
    struct Case
    {
        const char* name;
        Kernel kernel;
        int comp, side;  // 6000^2 and 3400^2 * 3 bytes: over 32 MiB each
    };
    const Case cases[] = {{"Gray8", BicubicGray8, 1, 6000}, {"Rgb8", BicubicRgb8, 3, 3400}};
    std::mt19937 rng(91);
    for (const Case& c : cases) {
        Picture src(c.side, c.side, c.comp, 8);
        FillRandomWords(src, rng);
        const int dw = 400, dh = 6;
        Picture dst(dw, dh, c.comp, 8);
        for (double angle : {30.0, 150.0, -30.0, -150.0, 0.0, 90.0}) {
            for (int corner = 0; corner < 4; ++corner) {
                const double sx = (corner & 1 ? 0.5 : -0.5) * c.side, sy = (corner & 2 ? 0.5 : -0.5) * c.side;
                const CBxPicMap map = fasttest::TurnMap(angle, 1.0, c.side, c.side, dw, dh, sx, sy);
                dst.FillRandom(rng);
                const std::vector<unsigned char> before = dst.Bytes();
                RunWhole(c.kernel, dst.pic, src.pic, map, SimdLevel::kPlain);
                const std::vector<unsigned char> plain = dst.Bytes();
                for (SimdLevel level : test::VectorLevelsToTest()) {
                    dst.SetBytes(before);
                    RunWhole(c.kernel, dst.pic, src.pic, map, level);
                    ASSERT_EQ(dst.Bytes(), plain)
                        << c.name << " at " << LevelName(level) << ", angle " << angle << ", corner " << corner;
                }
            }
        }
    }
}

}  // namespace

// Every instruction-set level of the resampling kernels' vector loops against
// the plain loops, byte for byte, for any map (hostile ones included), sizes
// and row alignments; pictures own blocks of exactly their size. The kernels
// take the level in their options (resample/Kernels.h).
#include "FuzzSupport.h"
#include "ResampleInputs.h"
#include "core/CpuFeatures.h"
#include "resample/FixedPoint.h"
#include "resample/Kernels.h"

using namespace fuzzsupport;
using bxpicbuf::SimdLevel;

namespace {

// One input chooses a kernel, the picture sizes, a map and a fill seed, and the source is filled
// once from that seed. The lambda then resets the destination, runs the kernel at one level and
// returns a copy of the whole block. The plain level runs first and its copy is the reference for
// each vector level available. Values are drawn from the input in a fixed order, so moving a draw
// changes what a saved input means.
struct Kernel
{
    bxpicbuf::ResampleKernel run;
    Format format;
};
// Both pictures are built from the entry's format, so it must be one its kernel accepts.
const Kernel kKernels[] = {
    {bxpicbuf::NearestFastGray8, {1, 8}}, {bxpicbuf::NearestFastRgb8, {3, 8}},  {bxpicbuf::BilinearFastGray8, {1, 8}},
    {bxpicbuf::BilinearFastRgb8, {3, 8}}, {bxpicbuf::BicubicFastGray8, {1, 8}}, {bxpicbuf::BicubicFastRgb8, {3, 8}},
    {bxpicbuf::BilinearGray8, {1, 8}},    {bxpicbuf::BilinearRgb8, {3, 8}},     {bxpicbuf::BicubicGray8, {1, 8}},
    {bxpicbuf::BicubicRgb8, {3, 8}},      {bxpicbuf::BicubicGray64, {1, 64}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    HeapScope heap;
    const Kernel& k = kKernels[in.U8() % (sizeof kKernels / sizeof kKernels[0])];
    int w = static_cast<int>(in.Range(0, 40)), h = static_cast<int>(in.Range(0, 40));
    int wd = static_cast<int>(in.Range(0, 70)), hd = static_cast<int>(in.Range(0, 12));
    // Only the widths grow; with at most 40 rows the blocks stay far below the heap's cap.
    if (in.U8() % 16 == 0)
        wd = static_cast<int>(in.Range(1300, 4000)), w = static_cast<int>(in.Range(1300, 4000));  // long spans
    const CBxPicMap map = PickMap(in, w, h, wd, hd);
    const int lead = static_cast<int>(in.Range(0, 3));  // rows starting at odd addresses
    const std::uint32_t seed = in.U32();
    TestPic s, d;
    // If the source fails, the destination is never tried and its block stays null, hence the
    // separate tests below.
    if (!MakeWindow(s, w, h, k.format, lead, 0) || !MakeWindow(d, wd, hd, k.format, lead, 1)) {
        if (s.block)
            Release(s);
        if (d.block)
            Release(d);
        return 0;
    }
    Rng(seed).Fill(s.block, s.blockSize);
    if (k.format.nBpc == 64)  // finite samples, as pictures of measurements hold
        for (std::size_t i = 0; i + 8 <= s.blockSize; i += 8) {
            // Bytes 200 and 64 give 200.25; both are read before the copy overwrites them.
            const double v = static_cast<double>(s.block[i]) + s.block[i + 1] / 256.0;
            std::memcpy(s.block + i, &v, 8);
        }
    const auto run = [&](SimdLevel level) {
        // Without this reset, a pixel that a level fails to write would keep the plain run's bytes
        // and pass.
        std::fill(d.block, d.block + d.blockSize, 0x3C);
        k.run(d.rec, bxpicbuf::WholeTarget(d.rec), bxpicbuf::WholeSource(s.rec), map,
              bxpicbuf::KernelOptions{level, bxpicbuf::IndexLimit::kWhereNeeded});
        return d.Snap();
    };
    const std::vector<unsigned char> plain = run(SimdLevel::kPlain);
    for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kSse41, SimdLevel::kAvx2}) {
        if (!bxpicbuf::LevelAvailable(level))
            continue;
        const std::vector<unsigned char> got = run(level);
        if (got != plain) {
            // Printed before the check, which aborts; 17 digits reproduce each finite double
            // exactly.
            std::fprintf(stderr,
                         "level %d differs from the plain loops: src %dx%d dst %dx%d map %.17g %.17g %.17g %.17g\n",
                         static_cast<int>(level), w, h, wd, hd, map.dX0, map.dY0, map.dCos, map.dSin);
            FUZZ_CHECK(false);
        }
    }
    Release(s);
    Release(d);
    // Must follow both releases, since blocks still held would count as leaked.
    FUZZ_CHECK(heap.Leaked() == 0);
    return 0;
}

// Resampling: a 2048 x 2048 picture turned by 30 degrees about the centres,
// and the same picture enlarged twice about the centres (its middle quarter
// fills the destination), through each kernel, held against cv::warpAffine
// with the same map (WARP_INVERSE_MAP, BORDER_TRANSPARENT). The same turn at
// several sizes (families sweep: 512 to 2048, sweep-big: 8192 and 16384), and
// on every core at 1024, 2048 and 8192: the destination cut into bands, a
// whole number per thread, that a pool of host threads runs through
// TransformWindow, against warpAffine on as many threads.
#include "BenchSupport.h"

#include "Bands.h"
#include "Pool.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef BXBENCH_OPENCV
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace bxbench {

namespace {

const char* const kFamily = "resample";
using Kernel = void (*)(SBxPicBuf&, const SBxPicBuf&, const CBxPicMap&);

struct Scene
{
    const char* what;
    int srcSide;
    int dstSide;
    double angle;
    double scale;
};

const Scene kRotate{"rotate 30", 2048, 2048, 30.0, 1.0};
const Scene kZoom{"zoom x2", 2048, 2048, 0.0, 2.0};

// The map that turns and scales about the centres of both pictures.
CBxPicMap MapOf(const Scene& sc)
{
    const double wd = sc.dstSide, ws = sc.srcSide;
    return CBxPicMap((wd - 1) / 2, (wd - 1) / 2, ws / 2, ws / 2, sc.angle, sc.scale);
}

const char* FormatName(int comp, int bpc) { return bpc == 64 ? "Gray64" : comp == 3 ? "Rgb8" : "Gray8"; }

// threads > 0: OpenCV runs on that many threads (set before the warm-up run
// and kept; the many-core workloads come last).
Reference WarpAffine(const Scene& sc, int comp, int bpc, int interp, const char* interpName, int threads = 0)
{
    const std::string name = std::string("cv::warpAffine ") + interpName;
#ifdef BXBENCH_OPENCV
    return {name, [sc, comp, bpc, interp, threads] {
                auto s = RandomPic(sc.srcSide, sc.srcSide, comp, bpc, kSeed);
                auto d = RandomPic(sc.dstSide, sc.dstSide, comp, bpc, kSeed + 1);
                // OpenCV puts pixel centres on whole coordinates, this library at k + 0.5.
                const CBxPicMap m = MapOf(sc);
                const cv::Matx23d affine(m.dCos, -m.dSin, m.dX0 - 0.5, m.dSin, m.dCos, m.dY0 - 0.5);
                const auto prepare = [threads] {
                    if (threads > 0 && cv::getNumThreads() != threads)
                        cv::setNumThreads(threads);
                };
                return Job{prepare, [s, d, affine, interp] {
                               cv::Mat dm = AsMat(d->pic);
                               cv::warpAffine(AsMat(s->pic), dm, affine, dm.size(), interp | cv::WARP_INVERSE_MAP,
                                              cv::BORDER_TRANSPARENT);
                           }};
            }};
#else
    (void)sc, (void)comp, (void)bpc, (void)interp, (void)threads;
    return {name, nullptr};
#endif
}

// The ratio each resampling row aims at: fixed point and double precision.
constexpr double kTargetFast = 0.45;
constexpr double kTargetDouble = 0.8;

WorkloadInfo ResampleInfo(const Scene& sc, int leastRuns = 0)
{
    WorkloadInfo info;
    info.pixels = static_cast<std::int64_t>(sc.dstSide) * sc.dstSide;
    info.leastRuns = leastRuns;
    info.goal = "resample";
    return info;
}

void AddKernel(const Scene& sc, const char* method, bool fast, Kernel kernel, int comp, int bpc, int interp,
               const char* interpName)
{
    const std::string name = std::string(sc.what) + " " + method + (fast ? " fast, " : ", ") + FormatName(comp, bpc);
    AddWorkload(
        kFamily, name, fast ? kTargetFast : kTargetDouble,
        [sc, kernel, comp, bpc] {
            auto s = RandomPic(sc.srcSide, sc.srcSide, comp, bpc, kSeed);
            auto d = RandomPic(sc.dstSide, sc.dstSide, comp, bpc, kSeed + 1);
            const CBxPicMap m = MapOf(sc);
            return Job{nullptr, [s, d, m, kernel] { kernel(d->pic, s->pic, m); }};
        },
        WarpAffine(sc, comp, bpc, interp, interpName), ResampleInfo(sc));
}

// The double kernels for Gray8, Rgb8 and Gray64, the fixed-point ones for the
// 8-bit formats; a null kernel is not in this build.
void AddMethod(const Scene& sc, const char* method, Kernel plain, Kernel fast, int interp, const char* interpName,
               bool withGray64)
{
    const int formats[3][2] = {{1, 8}, {3, 8}, {1, 64}};
    for (const auto& f : formats) {
        if (f[1] == 64 && !withGray64)
            continue;
        if (plain != nullptr)
            AddKernel(sc, method, false, plain, f[0], f[1], interp, interpName);
        if (fast != nullptr && f[1] == 8)
            AddKernel(sc, method, true, fast, f[0], f[1], interp, interpName);
    }
}

// The methods of the sweeps and the many-core table.
struct Method
{
    const char* name;
    EBxInterpolation interp;
    bool fast;
    int cvInterp;
    const char* cvName;
};

std::vector<Method> Methods()
{
#ifdef BXBENCH_OPENCV
    const int nearest = cv::INTER_NEAREST, linear = cv::INTER_LINEAR, cubic = cv::INTER_CUBIC;
#else
    const int nearest = 0, linear = 1, cubic = 2;
#endif
    return {
        {"nearest", eBxConstant, false, nearest, "NEAREST"}, {"nearest fast", eBxConstant, true, nearest, "NEAREST"},
        {"bilinear", eBxBilinear, false, linear, "LINEAR"},  {"bilinear fast", eBxBilinear, true, linear, "LINEAR"},
        {"bicubic", eBxBicubic, false, cubic, "CUBIC"},      {"bicubic fast", eBxBicubic, true, cubic, "CUBIC"}};
}

// The turn of the 2048 table at another size, one side.
Scene TurnAt(int side) { return Scene{"rotate 30", side, side, 30.0, 1.0}; }

// "<method>, <format> @ <side>": the summary reads the method and the side
// back from the name.
std::string SizedName(const Method& m, int comp, int side)
{
    return std::string(m.name) + ", " + FormatName(comp, 8) + " @ " + std::to_string(side);
}

void AddSized(const char* family, const Method& m, int comp, int side, int leastRuns)
{
    const Scene sc = TurnAt(side);
    const EBxInterpolation interp = m.interp;
    const bool fast = m.fast;
    AddWorkload(
        family, SizedName(m, comp, side), fast ? kTargetFast : kTargetDouble,
        [sc, comp, interp, fast] {
            auto s = RandomPic(sc.srcSide, sc.srcSide, comp, 8, kSeed);
            auto d = RandomPic(sc.dstSide, sc.dstSide, comp, 8, kSeed + 1);
            const CBxPicMap map = MapOf(sc);
            const CBxRect<int> all(0, 0, sc.dstSide, sc.dstSide);
            return Job{nullptr, [s, d, map, all, interp, fast] {
                           CBxPicBufAPI::Transform(d->pic, all, s->pic, map, interp, fast);
                       }};
        },
        WarpAffine(sc, comp, 8, m.cvInterp, m.cvName), ResampleInfo(sc, leastRuns));
}

// Growth with size in one process: the call at 16384 x 16384 held against
// 256 calls at 1024 x 1024 (as many destination pixels), the runs of the two
// sides interleaved as every workload's are, so that both sizes see the same
// phases of the host. The ratio is the time per pixel at 16384 over that at
// 1024; the fixed-point nearest Gray8 row is held to 1.3 (its power-of-two
// rows share cache sets, accepted), every other to 1.2.
void AddGrowth(const Method& m)
{
    constexpr int kSmall = 1024, kLarge = 16384, kCalls = (kLarge / kSmall) * (kLarge / kSmall);
    const Scene large = TurnAt(kLarge), small = TurnAt(kSmall);
    const EBxInterpolation interp = m.interp;
    const bool fast = m.fast;
    const auto transform = [interp, fast](const Scene& sc, int calls) {
        return [sc, interp, fast, calls] {
            auto s = RandomPic(sc.srcSide, sc.srcSide, 1, 8, kSeed);
            auto d = RandomPic(sc.dstSide, sc.dstSide, 1, 8, kSeed + 1);
            const CBxPicMap map = MapOf(sc);
            const CBxRect<int> all(0, 0, sc.dstSide, sc.dstSide);
            return Job{nullptr, [s, d, map, all, interp, fast, calls] {
                           for (int k = 0; k < calls; ++k)
                               CBxPicBufAPI::Transform(d->pic, all, s->pic, map, interp, fast);
                       }};
        };
    };
    const double target = fast && interp == eBxConstant ? 1.3 : 1.2;
    WorkloadInfo info = ResampleInfo(large, 5);
    info.goal = "growth";
    AddWorkload("growth", std::string(m.name) + ", Gray8 @ 16384 per pixel", target, transform(large, 1),
                Reference{"256 calls @ 1024", transform(small, kCalls)}, info);
}

// The many-core table cuts the destination into full-width bands of at most
// kBandRows rows (those of bxpic), as many as a whole number of them per
// thread: a 1024-row picture makes 75 bands of 13 or 14 rows for 15 threads,
// five each, where 16-row bands made 64 and kept eleven threads waiting while
// four ran a fifth band. Each band is one TransformWindow call from the
// whole source, as bxpic makes it, so the bytes are the whole call's
// whatever the cut.
using bxpic::kBandRows;

int Cores()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// Bands of at most kBandRows rows, a multiple of threads of them.
int BalancedBands(int rows, int threads)
{
    const int perThread = (rows + kBandRows * threads - 1) / (kBandRows * threads);
    return std::min(rows, perThread * threads);
}

void AddManyCore(const Method& m, int comp, int side, int threads)
{
    const Scene sc = TurnAt(side);
    const EBxInterpolation interp = m.interp;
    const bool fast = m.fast;
    WorkloadInfo info = ResampleInfo(sc);
    info.goal = "cores";
    const std::string name = SizedName(m, comp, side) + ", " + std::to_string(threads) + " threads";
    AddWorkload(
        "cores", name, kTargetDouble,
        [sc, comp, interp, fast, threads] {
            auto s = RandomPic(sc.srcSide, sc.srcSide, comp, 8, kSeed);
            auto d = RandomPic(sc.dstSide, sc.dstSide, comp, 8, kSeed + 1);
            const CBxPicMap map = MapOf(sc);
            // The pool is started here, outside the timed call, and lives as long
            // as the job.
            auto pool = std::make_shared<bxpic::Pool>(threads);
            const int side = sc.dstSide;
            const int bands = BalancedBands(side, threads);
            return Job{nullptr, [s, d, map, pool, side, bands, interp, fast] {
                           pool->ForEach(bands, [&](int b) {
                               const int top = static_cast<int>(std::int64_t{side} * b / bands);
                               const int bottom = static_cast<int>(std::int64_t{side} * (b + 1) / bands);
                               SBxPicBuf band;
                               CBxPicBufAPI::Init(band);
                               CBxPicBufAPI::SubPic(band, d->pic, CBxRect<int>(0, top, side, bottom));
                               CBxPicBufAPI::TransformWindow(band, SBxPicWindow{0, top, side, side}, s->pic,
                                                             SBxPicWindow{0, 0, s->pic.nWidth, s->pic.nHeight}, map,
                                                             interp, fast);
                           });
                       }};
        },
        WarpAffine(sc, comp, 8, m.cvInterp, m.cvName, threads), info);
}

}  // namespace

void RegisterResampleScaleWorkloads()
{
    // Calls of a second or more at the big sizes: a few runs are steady.
    constexpr int kBigRuns = 5;
    for (const Method& m : Methods())
        for (const int comp : {1, 3})
            for (const int side : {512, 1024, 2048})
                AddSized("sweep", m, comp, side, 0);
    // Rgb8 stops at 8192 (a 16384 x 16384 Rgb8 picture is 768 MB).
    for (const Method& m : Methods()) {
        for (const int comp : {1, 3})
            AddSized("sweep-big", m, comp, 8192, kBigRuns);
        AddSized("sweep-big", m, 1, 16384, kBigRuns);
    }
    for (const Method& m : Methods())
        AddGrowth(m);
}

void RegisterResampleCoreWorkloads()
{
    const int threads = Cores();
    for (const int side : {1024, 2048, 8192})
        for (const Method& m : Methods())
            for (const int comp : {1, 3})
                AddManyCore(m, comp, side, threads);
}

void RegisterResampleWorkloads()
{
#ifdef BXBENCH_OPENCV
    const int nearest = cv::INTER_NEAREST, linear = cv::INTER_LINEAR, cubic = cv::INTER_CUBIC;
#else
    const int nearest = 0, linear = 1, cubic = 2;
#endif
    Kernel plain[3] = {nullptr, nullptr, nullptr};
    Kernel fast[3] = {nullptr, nullptr, nullptr};
    plain[0] = &CBxPicBufAPI::TransformConstant;
    plain[1] = &CBxPicBufAPI::TransformBilinear;
    plain[2] = &CBxPicBufAPI::TransformBicubic;
    fast[0] = &CBxPicBufAPI::TransformConstantFast;
    fast[1] = &CBxPicBufAPI::TransformBilinearFast;
    fast[2] = &CBxPicBufAPI::TransformBicubicFast;
    AddMethod(kRotate, "nearest", plain[0], fast[0], nearest, "NEAREST", true);
    AddMethod(kRotate, "bilinear", plain[1], fast[1], linear, "LINEAR", true);
    AddMethod(kRotate, "bicubic", plain[2], fast[2], cubic, "CUBIC", true);
    AddMethod(kZoom, "bilinear", plain[1], fast[1], linear, "LINEAR", false);
}

}  // namespace bxbench

// Shared pieces of the benchmark program: pictures filled from a fixed seed,
// the registry of workloads, and the timing of one side of a workload.
//
// A workload is measured on two sides in the same process: bxpicbuf, and a
// reference that does the same work (an OpenCV call, or memcpy / memset of
// the same bytes). Both sides ask for their pictures from the same seed and
// are handed the same pictures (see RandomPic), so both work on the same
// bytes in the same memory; the summary prints bxpicbuf median / reference
// median.
#ifndef BXPICBUF_BENCH_SUPPORT_H
#define BXPICBUF_BENCH_SUPPORT_H

#include "BxPicBufAPI.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#ifdef BXBENCH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace bxbench {

constexpr std::uint64_t kSeed = 0x5EED2026u;

// A picture that owns a block from the library's allocator.
class Pic
{
public:
    Pic(int width, int height, int comp, int bpc);
    ~Pic();
    Pic(const Pic&) = delete;
    Pic& operator=(const Pic&) = delete;

    SBxPicBuf pic;
};

// A picture whose bytes come from the seed: 8-bit and word samples take any
// value, doubles lie in [0, 256).
// While the two sides of a workload are being built, the n-th request of
// each side for one size, format and seed returns the same picture.
std::shared_ptr<Pic> RandomPic(int width, int height, int comp, int bpc, std::uint64_t seed);
void FillRandom(SBxPicBuf& pic, std::uint64_t seed);
// Gives pic the format and bytes of model (a fresh block when the size differs).
void Restore(SBxPicBuf& pic, const SBxPicBuf& model);

#ifdef BXBENCH_OPENCV
// A matrix header over the picture's pixels (no copy).
cv::Mat AsMat(const SBxPicBuf& pic);
#endif

// One side of a workload. prepare (optional) runs untimed before every timed
// run; run is the timed call. Both share whatever the factory captured.
struct Job
{
    std::function<void()> prepare;
    std::function<void()> run;
};
using MakeJob = std::function<Job()>;

// What the bxpicbuf side is held against.
struct Reference
{
    std::string name;  // e.g. "cv::warpAffine LINEAR" or "memcpy"
    MakeJob make;      // empty: no reference in this build
};

// What the summary knows of a workload beyond its name.
struct WorkloadInfo
{
    // Destination pixels per call: the summary then shows nanoseconds per
    // pixel on both sides (0: not a per-pixel workload).
    std::int64_t pixels = 0;
    // The least number of timed runs per side when it is below BXBENCH_RUNS
    // (0: BXBENCH_RUNS), for calls that take a second or more.
    int leastRuns = 0;
    // The group of targets the row counts toward in the summary's list of
    // targets ("resample", "cores", "bpccomp"; empty: none but its own).
    std::string goal;
};

// Registers both sides of a workload; target is the ratio to stay at or below.
void AddWorkload(const std::string& family, const std::string& name, double target, MakeJob ours,
                 const Reference& reference, const WorkloadInfo& info = {});

// Families, each in its own file; a family registers only the workloads whose
// entry points the library defines in this build.
void RegisterBufferWorkloads();
void RegisterResampleWorkloads();
void RegisterDrawWorkloads();
void RegisterConvertWorkloads();
// The resampling rows at several picture sizes, and on every core; registered
// last, since the many-core references change OpenCV's thread count.
void RegisterResampleScaleWorkloads();
void RegisterResampleCoreWorkloads();

}  // namespace bxbench

#endif

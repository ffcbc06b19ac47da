// The benchmark program: registers every workload, runs them through Google
// Benchmark (a fixed number of timed runs each, one thread) and prints the
// summary of ratios against the references.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#ifdef BXBENCH_OPENCV
#include <opencv2/core/utility.hpp>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bxbench {

namespace {

struct Entry
{
    std::string family;
    std::string name;
    std::string refName;
    double target;
    bool hasReference;
    WorkloadInfo info;
};

std::vector<Entry>& Entries()
{
    static std::vector<Entry> entries;
    return entries;
}

// Median milliseconds of every side that ran, by benchmark name.
std::map<std::string, double>& Medians()
{
    static std::map<std::string, double> medians;
    return medians;
}

int Runs()
{
    static const int runs = [] {
        const char* env = std::getenv("BXBENCH_RUNS");
        const int n = env != nullptr ? std::atoi(env) : 0;
        return n > 0 && n < 1000 ? n : 11;
    }();
    return runs;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One timed call of a job; prepare runs untimed before it.
double TimeOnce(const Job& job)
{
    if (job.prepare)
        job.prepare();
    const auto t0 = std::chrono::steady_clock::now();
    job.run();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// The pictures of the workload whose two sides are being built. Blocks of
// the same size can differ in speed by where the system places them (two
// 128 MB blocks taken first ran 5-8 % slower than two taken after them,
// whatever code used them), so both sides work on the same blocks: the n-th
// RandomPic request of one side for a size, format and seed gets the same
// picture as the n-th such request of the other.
class SharedPictures
{
public:
    using Key = std::tuple<int, int, int, int, std::uint64_t>;

    // Starts (true) or ends (false) the building of one workload's sides.
    void Reset(bool active)
    {
        active_ = active;
        pictures_.clear();
        used_.clear();
    }
    void NextSide() { used_.clear(); }
    bool Active() const { return active_; }

    std::shared_ptr<Pic> Take(const Key& key, const std::function<std::shared_ptr<Pic>()>& make)
    {
        std::vector<std::shared_ptr<Pic>>& list = pictures_[key];
        const std::size_t n = used_[key]++;
        if (n == list.size())
            list.push_back(make());
        return list[n];
    }

private:
    bool active_ = false;
    std::map<Key, std::vector<std::shared_ptr<Pic>>> pictures_;
    std::map<Key, std::size_t> used_;
};

SharedPictures& Shared()
{
    static SharedPictures shared;
    return shared;
}

std::string OursKey(const Entry& e) { return e.family + "/" + e.name + "/bxpicbuf"; }
std::string RefKey(const Entry& e) { return e.family + "/" + e.name + "/" + e.refName; }

// Timed runs per side: at least Runs(), more for quick workloads (up to about
// kBudgetSeconds per side, at most kMaxRuns), so that short calls get medians
// as steady as long ones.
constexpr double kBudgetSeconds = 0.4;
constexpr int kMaxRuns = 101;

int RunsFor(double warmUpSeconds, int leastRuns)
{
    const int least = leastRuns > 0 && leastRuns < Runs() ? leastRuns : Runs();
    const double wanted = warmUpSeconds > 0.0 ? kBudgetSeconds / warmUpSeconds : kMaxRuns;
    const int most = least > kMaxRuns ? least : kMaxRuns;
    return wanted >= most ? most : wanted <= least ? least : static_cast<int>(wanted);
}

// Both sides of a workload in one benchmark, their runs interleaved, so that
// a change in the machine's load reaches both alike: the ratio is what counts.
// The benchmark's time is bxpicbuf's median; the reference's median and the
// ratio are counters. One warm-up run of each side comes first.
void Measure(benchmark::State& state, const Entry& e, const MakeJob& makeOurs, const MakeJob& makeRef)
{
    Shared().Reset(true);
    const Job ours = makeOurs();
    Shared().NextSide();
    const Job ref = makeRef ? makeRef() : Job{};
    Shared().Reset(false);
    const double warm = TimeOnce(ours);
    if (ref.run)
        TimeOnce(ref);
    const int runs = RunsFor(warm, e.info.leastRuns);
    std::vector<double> oursMs, refMs;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            oursMs.push_back(TimeOnce(ours) * 1e3);
            if (ref.run)
                refMs.push_back(TimeOnce(ref) * 1e3);
        }
        state.SetIterationTime(Median(oursMs) * 1e-3);
    }
    const double med = Median(oursMs);
    state.counters["runs"] = runs;
    Medians()[OursKey(e)] = med;
    if (!refMs.empty()) {
        const double refMed = Median(refMs);
        state.counters["ref_ms"] = refMed;
        state.counters["ratio"] = med / refMed;
        Medians()[RefKey(e)] = refMed;
        if (e.info.pixels > 0)
            state.counters["ref_ns_px"] = refMed * 1e6 / static_cast<double>(e.info.pixels);
    }
    if (e.info.pixels > 0) {
        state.counters["pixels"] = static_cast<double>(e.info.pixels);
        state.counters["ns_px"] = med * 1e6 / static_cast<double>(e.info.pixels);
    }
}

double NsPerPixel(const Entry& e, double ms) { return ms * 1e6 / static_cast<double>(e.info.pixels); }

// A row of a size sweep is named "<method>, <format> @ <side>": the method
// and format, and the side.
bool SplitSized(const std::string& name, std::string& what, int& side)
{
    const std::size_t at = name.rfind(" @ ");
    if (at == std::string::npos)
        return false;
    what = name.substr(0, at);
    side = std::atoi(name.c_str() + at + 3);
    return side > 0;
}

// The targets that span rows, each met or not in this run (rows not run are
// left out; a target none of whose rows ran is "not measured").
void PrintTargets()
{
    struct Tally
    {
        int rows = 0, above = 0;
        double worst = 0.0;
        std::string worstName;
        void Add(const std::string& name, double value, bool ok)
        {
            ++rows;
            above += ok ? 0 : 1;
            if (value > worst) {
                worst = value;
                worstName = name;
            }
        }
    };
    Tally resample, cores, bpc, copies, flat, table, growth;
    double tableLog = 0.0;
    std::map<std::string, std::map<int, double>> nsPx;  // method -> side -> ns per pixel
    for (const Entry& e : Entries()) {
        const auto ours = Medians().find(OursKey(e));
        const auto ref = e.hasReference && ours != Medians().end() ? Medians().find(RefKey(e)) : Medians().end();
        if (ref == Medians().end())
            continue;
        const double ratio = ours->second / ref->second;
        const bool ok = ratio <= e.target;
        if (e.info.goal == "resample")
            resample.Add(e.family + "/" + e.name, ratio, ok);
        if (e.info.goal == "cores")
            cores.Add(e.name, ratio, ok);
        if (e.info.goal == "bpccomp")
            bpc.Add(e.name, ratio, ok);
        if (e.info.goal == "growth")
            growth.Add(e.name, ratio, ok);
        if (e.family == "buffer" && e.refName.compare(0, 3, "mem") == 0)
            copies.Add(e.name, ratio, ratio <= 1.10);
        if (e.family == "resample") {
            table.Add(e.name, ratio, ratio <= 0.90);
            tableLog += std::log(ratio);
        }
        std::string what;
        int side = 0;
        if (e.info.pixels > 0 && e.info.goal == "resample" && SplitSized(e.name, what, side))
            nsPx[what][side] = NsPerPixel(e, ours->second);
    }
    for (const auto& method : nsPx) {
        const auto small = method.second.find(1024);
        const auto large = method.second.find(16384);
        if (small != method.second.end() && large != method.second.end()) {
            const double growth = large->second / small->second;
            flat.Add(method.first, growth, growth <= 1.2);
        }
    }
    const auto line = [](const char* what, const Tally& t, const char* worstLabel) {
        if (t.rows == 0) {
            std::printf("  %-62s not measured\n", what);
            return;
        }
        std::printf("  %-62s %-8s (%d rows, %d above; %s %.3f: %s)\n", what, t.above == 0 ? "met" : "NOT MET", t.rows,
                    t.above, worstLabel, t.worst, t.worstName.c_str());
    };
    std::printf("\nTargets:\n");
    line("resampling rows at every size <= 0.80, fixed point <= 0.45", resample, "highest ratio");
    line("many-core rows <= 0.80", cores, "highest ratio");
    line("ns per pixel at 16384^2 within 1.2x of 1024^2", flat, "largest growth");
    line("the same, sizes interleaved in one process (nearest fast 1.3)", growth, "largest growth");
    if (table.rows > 0) {
        const double mean = std::exp(tableLog / table.rows);
        std::printf("  %-62s %-8s (geometric mean %.3f of %d rows; %d above 0.90, highest %.3f: %s)\n",
                    "2048^2 table: geometric mean <= 0.50, no row above 0.90",
                    mean <= 0.50 && table.above == 0 ? "met" : "NOT MET", mean, table.rows, table.above, table.worst,
                    table.worstName.c_str());
    } else {
        std::printf("  %-62s not measured\n", "2048^2 table: geometric mean <= 0.50, no row above 0.90");
    }
    line("ConvertBpcComp rows <= 0.70", bpc, "highest ratio");
    line("copies and fills <= 1.10 of memcpy/memset", copies, "highest ratio");
}

// The summary as aligned text, or (BXBENCH_MARKDOWN=1) as a Markdown table
// with the ratios above target in bold, as docs/performance.md shows it.
void PrintSummary()
{
    const char* env = std::getenv("BXBENCH_MARKDOWN");
    const bool md = env != nullptr && std::strcmp(env, "1") == 0;
    std::printf("\nSummary: medians of %d to %d interleaved runs per side, one thread; ratio = bxpicbuf / reference\n",
                Runs(), Runs() > kMaxRuns ? Runs() : kMaxRuns);
    if (md)
        std::printf("\n| workload | bxpicbuf ms | reference | ms | ratio | target | ns/px | ref ns/px |\n"
                    "|---|---:|---|---:|---:|---:|---:|---:|\n");
    else
        std::printf("%-44s %10s  %-28s %10s %7s %7s %7s %7s\n", "workload", "bxpicbuf", "reference", "ms", "ratio",
                    "target", "ns/px", "ref");
    double logSum = 0.0;
    int count = 0, above = 0;
    std::string family;
    for (const Entry& e : Entries()) {
        const auto ours = Medians().find(OursKey(e));
        if (ours == Medians().end())
            continue;
        if (e.family != family) {
            family = e.family;
            std::printf(md ? "| **%s** | | | | | | | |\n" : "-- %s\n", family.c_str());
        }
        const auto ref = e.hasReference ? Medians().find(RefKey(e)) : Medians().end();
        if (ref == Medians().end()) {
            std::printf(md ? "| %s | %.2f | %s | %s | | | | |\n" : "%-44s %10.2f  %-28s %10s\n", e.name.c_str(),
                        ours->second, "(not measured)", "-");
            continue;
        }
        const double ratio = ours->second / ref->second;
        const bool ok = ratio <= e.target;
        char perPixel[64] = "";
        if (e.info.pixels > 0)
            std::snprintf(perPixel, sizeof perPixel, md ? "%.2f | %.2f" : "%7.2f %7.2f", NsPerPixel(e, ours->second),
                          NsPerPixel(e, ref->second));
        else if (md)
            std::snprintf(perPixel, sizeof perPixel, " | ");
        if (md)
            std::printf("| %s | %.2f | %s | %.2f | %s%.3f%s | %.2f | %s |\n", e.name.c_str(), ours->second,
                        e.refName.c_str(), ref->second, ok ? "" : "**", ratio, ok ? "" : "**", e.target, perPixel);
        else
            std::printf("%-44s %10.2f  %-28s %10.2f %7.3f %7.2f %s%s\n", e.name.c_str(), ours->second,
                        e.refName.c_str(), ref->second, ratio, e.target, perPixel, ok ? "" : "  ABOVE");
        logSum += std::log(ratio);
        ++count;
        above += ok ? 0 : 1;
    }
    if (count > 0)
        std::printf("\nGeometric mean of %d ratios: %.3f; %d above target\n", count, std::exp(logSum / count), above);
    PrintTargets();
}

}  // namespace

Pic::Pic(int width, int height, int comp, int bpc)
{
    CBxPicBufAPI::Init(pic);
    CBxPicBufAPI::ReinitHeap(pic, width, height, comp, bpc);
    if (pic.pData == nullptr) {
        std::fprintf(stderr, "bench: no memory for a %d x %d picture\n", width, height);
        std::exit(2);
    }
}

Pic::~Pic() { CBxPicBufAPI::DoneHeap(pic); }

void FillRandom(SBxPicBuf& pic, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    const std::size_t n = static_cast<std::size_t>(pic.nSize);
    if (pic.nBpc == 64) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            const double v = static_cast<double>(rng() >> 11) * 0x1p-53 * 256.0;
            std::memcpy(pic.pData + i, &v, 8);
        }
        return;
    }
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(pic.pData + i, &v, 8);
    }
    for (; i < n; ++i)
        pic.pData[i] = static_cast<unsigned char>(rng());
}

std::shared_ptr<Pic> RandomPic(int width, int height, int comp, int bpc, std::uint64_t seed)
{
    const auto make = [=] {
        auto p = std::make_shared<Pic>(width, height, comp, bpc);
        FillRandom(p->pic, seed);
        return p;
    };
    if (!Shared().Active())
        return make();
    return Shared().Take(SharedPictures::Key(width, height, comp, bpc, seed), make);
}

void Restore(SBxPicBuf& pic, const SBxPicBuf& model)
{
    CBxPicBufAPI::ReinitHeap(pic, model);
    if (pic.pData == nullptr) {
        std::fprintf(stderr, "bench: no memory to restore a picture\n");
        std::exit(2);
    }
    std::memcpy(pic.pData, model.pData, static_cast<std::size_t>(model.nSize));
}

#ifdef BXBENCH_OPENCV
cv::Mat AsMat(const SBxPicBuf& pic)
{
    const int depth = pic.nBpc == 8 ? CV_8U : pic.nBpc <= 16 ? CV_16U : pic.nBpc == 32 ? CV_32F : CV_64F;
    return cv::Mat(pic.nHeight, pic.nWidth, CV_MAKETYPE(depth, pic.nComp), pic.pData,
                   static_cast<std::size_t>(pic.nStride));
}
#endif

void AddWorkload(const std::string& family, const std::string& name, double target, MakeJob ours,
                 const Reference& reference, const WorkloadInfo& info)
{
    const Entry e{family, name, reference.name, target, static_cast<bool>(reference.make), info};
    Entries().push_back(e);
    const std::string key = e.family + "/" + e.name + (e.hasReference ? " vs " + e.refName : "");
    MakeJob ref = reference.make;
    benchmark::RegisterBenchmark(key.c_str(), [e, ours, ref](benchmark::State& st) { Measure(st, e, ours, ref); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bxbench

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // A fixed threshold: every picture-sized block is fresh memory from the
    // system, on both sides, instead of depending on what earlier workloads
    // happened to free (glibc otherwise moves the threshold as blocks are freed).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
#ifdef BXBENCH_OPENCV
    cv::setNumThreads(1);
#endif
    bxbench::RegisterBufferWorkloads();
    bxbench::RegisterResampleWorkloads();
    bxbench::RegisterDrawWorkloads();
    bxbench::RegisterConvertWorkloads();
    bxbench::RegisterResampleScaleWorkloads();
    bxbench::RegisterResampleCoreWorkloads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bxbench::PrintSummary();
    return 0;
}

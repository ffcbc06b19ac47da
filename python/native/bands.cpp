// The Python package's band runner: one call cuts a resampling (or a
// per-pixel call) into bands of rows and runs them on threads that the
// runner keeps, so that Python hands over the whole call at once and
// releases the interpreter lock once instead of once a band. This is the
// package's code, not the library's: the library keeps no state and starts
// no threads.
//
// The pool's threads are started at the first call that needs them, more of
// them when a call asks for more, and kept until the process ends, each
// waiting on a condition variable of its own. A call takes idle threads as
// its helpers and wakes them as a tree (each woken helper wakes two more),
// the calling thread taking bands too; every thread pulls the next band from
// a shared counter, so threads that finish early take over rows that carry
// more work. Helpers that have not woken by the time every band is taken are
// called off, so the call waits only for those at work. Calls from several
// threads at once share the pool's threads. A child process made by fork
// starts a pool of its own (the parent's threads do not exist there, and the
// parent's pool may have been locked at the moment of the fork).
//
// The C interface, exported undecorated (ctypes loads it by name):
//
//   int bxpicbuf_bands_transform_window(bxpicbuf_pic* dst, const bxpicbuf_window* dst_at,
//       const bxpicbuf_rect* parts, const int* bands, int part_count,
//       const bxpicbuf_pic* src, const bxpicbuf_window* src_at, const bxpicbuf_map* map,
//       int interp, int fast, int threads);
//     Each rectangle parts[k] of dst (in dst's own pixels, inside dst) is cut
//     into bands[k] bands of rows (fewer when it has fewer rows), band j of n
//     holding rows top + rows * j / n up to top + rows * (j + 1) / n, and
//     each band is computed by bxpicbuf_transform_window with the band's place
//     in the whole destination (dst_at shifted by the band's corner) and the
//     other arguments as given, on up to `threads` threads (the caller's
//     included; 1 or less: the caller alone). Returns 0 when every band was
//     done, the result of the first band (in the order above) that the window
//     call refused, or -1 without computing anything when an argument is not
//     usable (a null record, a dst whose rows pass its nSize bytes, a
//     negative count, a part outside dst, parts that overlap). The parts are compared pairwise, so a call takes a few of
//     them. A destination that shares bytes with the source is computed on
//     the calling thread alone, as the single window calls would be.
//
//   int bxpicbuf_bands_per_pixel(int call, bxpicbuf_pic* a, bxpicbuf_pic* b, unsigned comp, int bands,
//       int threads);
//     One of the per-pixel calls over `bands` bands of rows of two pictures
//     of one height, cut as above (the same rows of each), on up to
//     `threads` threads: call 0 bxpicbuf_plus(a, b), 1
//     bxpicbuf_convert_rgb_to_yuv(a, b), 2 bxpicbuf_convert_yuv_to_rgb(a, b),
//     3 bxpicbuf_extract_component(a, comp, b), 4
//     bxpicbuf_insert_component(a, comp, b). Each band's records are those
//     of its rows (a single row's step its own bytes). Returns 0, the result
//     of the first band refused, or -1 without calling anything for a call
//     number it does not know, heights that differ, or a record whose rows
//     do not lie inside its nSize bytes. Pictures that share bytes without
//     being the same run on the calling thread alone.
//
//   int bxpicbuf_bands_pool_threads(void);
//     The threads the pool of this process has started (0 before its first
//     call with more than one thread, and in a child forked since).
#include <bxpicbuf.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__GNUC__)
#  define BXPICBUF_BANDS_API __attribute__((visibility("default")))
#else
#  define BXPICBUF_BANDS_API
#endif

extern "C" {
BXPICBUF_BANDS_API int bxpicbuf_bands_transform_window(bxpicbuf_pic* dst, const bxpicbuf_window* dst_at,
                                                       const bxpicbuf_rect* parts, const int* bands,
                                                       int part_count, const bxpicbuf_pic* src,
                                                       const bxpicbuf_window* src_at, const bxpicbuf_map* map,
                                                       int interp, int fast, int threads) noexcept;
BXPICBUF_BANDS_API int bxpicbuf_bands_per_pixel(int call, bxpicbuf_pic* a, bxpicbuf_pic* b, unsigned comp,
                                                 int bands, int threads) noexcept;
BXPICBUF_BANDS_API int bxpicbuf_bands_pool_threads(void) noexcept;
}

namespace {

// The most threads one call uses, whatever it asks for.
constexpr int kMaxThreads = 4096;

// One call's bands: run(ctx, i) computes band i and gives its result (0 done).
// The helpers the call was given are woken as a tree, each woken thread
// waking two more before it computes, so that the caller does not spend the
// start of the call waking every helper itself.
class Job
{
public:
    Job(int (*run)(const void*, int), const void* ctx, int count) : run_(run), ctx_(ctx), count_(count) {}

    // Computes bands until none is left, keeping the first failing one.
    void Work() noexcept
    {
        for (;;) {
            const long long i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= count_)
                return;
            const int result = run_(ctx_, static_cast<int>(i));
            if (result != 0)
                Failed(static_cast<int>(i), result);
        }
    }

    // 0, or the result of the failing band with the lowest index.
    int Result() const noexcept
    {
        const std::uint64_t f = failed_.load(std::memory_order_relaxed);
        return f == kNone ? 0 : static_cast<int>(static_cast<std::uint32_t>(f));
    }

    std::vector<class Worker*> helpers;  // slot s wakes slots 2s + 2 and 2s + 3; the caller 0 and 1

    // n helpers are done with the job; the last one tells the caller.
    void Leave(int n = 1) noexcept
    {
        if (n > 0 && remaining_.fetch_sub(n, std::memory_order_acq_rel) == n) {
            // The caller may release the job once this lock is free.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            idle_.notify_one();
        }
    }

    // Waits until every helper has left.
    void Wait() noexcept
    {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this]() { return done_; });
    }

    void Expect(int helpers) noexcept
    {
        remaining_.store(helpers, std::memory_order_relaxed);
        done_ = helpers == 0;
    }

private:
    // The band index in the high half and its result in the low half, so
    // that the smallest value is the first failing band.
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    void Failed(int i, int result) noexcept
    {
        const std::uint64_t mine = (static_cast<std::uint64_t>(i) << 32) | static_cast<std::uint32_t>(result);
        std::uint64_t seen = failed_.load(std::memory_order_relaxed);
        while (mine < seen && !failed_.compare_exchange_weak(seen, mine, std::memory_order_relaxed)) {
        }
    }

    int (*const run_)(const void*, int);
    const void* const ctx_;
    const long long count_;
    std::atomic<long long> next_{0};
    std::atomic<std::uint64_t> failed_{kNone};
    std::atomic<int> remaining_{0};
    std::mutex mutex_;
    std::condition_variable idle_;
    bool done_ = true;
};

class Pool;

// One thread of the pool, waiting for a job of its own.
class Worker
{
public:
    explicit Worker(Pool& pool) : pool_(pool) {}

    // Gives the thread job as helper slot; it starts on it when woken.
    void Assign(Job& job, int slot) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        slot_ = slot;
    }

    void Wake() noexcept { wake_.notify_one(); }

    // Takes job back from the thread when it has not started on it: the
    // thread will not touch the job then.
    bool Cancel(const Job& job) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (job_ != &job)
            return false;
        job_ = nullptr;
        return true;
    }

    void Loop() noexcept;

private:
    Pool& pool_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Job* job_ = nullptr;
    int slot_ = 0;
};

// Wakes the helpers of slots first and first + 1 of job, those it has.
void StartSlots(Job& job, std::size_t first) noexcept
{
    for (std::size_t s = first; s < first + 2 && s < job.helpers.size(); ++s)
        job.helpers[s]->Wake();
}

class Pool
{
public:
    explicit Pool(pid_t pid) : pid_(pid) {}

    pid_t Pid() const noexcept { return pid_; }

    int Threads() noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

    // Runs every band of job on the calling thread and up to helpers idle
    // threads of the pool (started up to helpers in all); returns when all
    // are done. Calls at the same time share the pool's threads.
    void Run(Job& job, int helpers) noexcept
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Grow(helpers);
            const std::size_t n = std::min(idle_.size(), static_cast<std::size_t>(helpers));
            try {
                job.helpers.assign(idle_.end() - static_cast<std::ptrdiff_t>(n), idle_.end());
                idle_.resize(idle_.size() - n);
            } catch (...) {
                job.helpers.clear();  // no room for the list: the caller computes the job alone
            }
        }
        job.Expect(static_cast<int>(job.helpers.size()));
        for (std::size_t s = 0; s < job.helpers.size(); ++s)
            job.helpers[s]->Assign(job, static_cast<int>(s));
        StartSlots(job, 0);
        job.Work();
        // Every band has been taken: the helpers that have not woken yet
        // need not, and the caller waits only for those at work.
        int cancelled = 0;
        for (Worker* helper : job.helpers) {
            if (helper->Cancel(job)) {
                Idle(helper);
                ++cancelled;
            }
        }
        job.Leave(cancelled);
        job.Wait();
    }

    // A helper is ready for another job.
    void Idle(Worker* worker) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(worker);  // room was reserved when the worker was made
    }

private:
    // Starts threads until there are n; the mutex is held.
    void Grow(int n) noexcept
    {
        while (threads_ < n) {
            try {
                idle_.reserve(static_cast<std::size_t>(threads_) + 1);
                Worker* worker = new Worker(*this);
                try {
                    std::thread([worker]() { worker->Loop(); }).detach();
                } catch (...) {
                    delete worker;
                    throw;
                }
                idle_.push_back(worker);
            } catch (...) {
                return;  // the system grants no more: the work falls to those running
            }
            ++threads_;
        }
    }

    const pid_t pid_;
    std::mutex mutex_;
    std::vector<Worker*> idle_;  // the most recently used last
    int threads_ = 0;
};

void Worker::Loop() noexcept
{
    for (;;) {
        Job* job;
        int slot;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this]() { return job_ != nullptr; });
            job = job_;
            slot = slot_;
            job_ = nullptr;
        }
        StartSlots(*job, 2 * static_cast<std::size_t>(slot) + 2);
        job->Work();
        // Idle before leaving, so that the caller's next call finds it free.
        pool_.Idle(this);
        job->Leave();
    }
}

// The pool of this process. Pools are never destroyed: their threads wait
// on them until the process ends, and a pool left behind by fork may be
// locked for ever.
std::atomic<Pool*> g_pool{nullptr};

Pool* ThisProcessPool() noexcept
{
    const pid_t pid = getpid();
    Pool* pool = g_pool.load(std::memory_order_acquire);
    while (pool == nullptr || pool->Pid() != pid) {
        Pool* fresh = new (std::nothrow) Pool(pid);
        if (fresh == nullptr)
            return nullptr;
        if (g_pool.compare_exchange_strong(pool, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
            return fresh;
        delete fresh;  // another thread made one first: pool is that one now
    }
    return pool;
}

// Runs count bands of run(ctx, i) on up to threads threads; the result of
// the first failing band, or 0.
int RunBands(int (*run)(const void*, int), const void* ctx, int count, int threads) noexcept
{
    Job job(run, ctx, count);
    const int helpers = std::min(std::clamp(threads, 1, kMaxThreads), count) - 1;
    Pool* pool = helpers > 0 ? ThisProcessPool() : nullptr;
    if (pool == nullptr)
        job.Work();
    else
        pool->Run(job, helpers);
    return job.Result();
}

// The bytes a pixel of a resampling's format takes, 0 for other formats.
std::uint64_t PixelBytes(const bxpicbuf_pic& pic) noexcept
{
    if (pic.nBpc == 8 && (pic.nComp == 1 || pic.nComp == 3))
        return static_cast<std::uint64_t>(pic.nComp);
    if (pic.nBpc == 64 && pic.nComp == 1)
        return 8;
    return 0;
}

// Whether two pictures may share a byte: the spans from the first byte of
// their first rows to the last byte of their last rows meet. rowA and rowB
// are the bytes of a row's pixels, negative where they are not known.
bool MayShareBytes(const bxpicbuf_pic& a, long long rowA, const bxpicbuf_pic& b, long long rowB) noexcept
{
    struct Span
    {
        std::uintptr_t first, end;
    };
    auto span = [](const bxpicbuf_pic& p, long long row) {
        const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(p.pData);
        const std::int64_t last = static_cast<std::int64_t>(std::max(p.nHeight, 1) - 1) * p.nStride;
        const std::uintptr_t lastRow = data + static_cast<std::uintptr_t>(last);
        return Span{std::min(data, lastRow), std::max(data, lastRow) + static_cast<std::uintptr_t>(row)};
    };
    if (rowA < 0 || rowB < 0)
        return true;
    const Span sa = span(a, rowA), sb = span(b, rowB);
    return sa.first < sb.end && sb.first < sa.end;
}

// The bytes of a row of a resampling's picture, -1 for other formats.
long long ResampledRowBytes(const bxpicbuf_pic& pic) noexcept
{
    const std::uint64_t pixel = PixelBytes(pic);
    return pixel == 0 ? -1 : static_cast<long long>(pixel) * std::max(pic.nWidth, 0);
}

// Whether two rectangles share a pixel (an empty one shares none).
bool Overlap(const bxpicbuf_rect& a, const bxpicbuf_rect& b) noexcept
{
    const bool empty = a.left >= a.right || a.top >= a.bottom || b.left >= b.right || b.top >= b.bottom;
    return !empty && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// One banded window call: the parts, their bands and the common arguments.
struct TransformBands
{
    bxpicbuf_pic* dst;
    bxpicbuf_window dstAt;
    const bxpicbuf_rect* parts;
    std::vector<long long> firstBand;  // of each part, and the band count last
    std::vector<int> bands;            // of each part
    const bxpicbuf_pic* src;
    const bxpicbuf_window* srcAt;
    const bxpicbuf_map* map;
    int interp, fast;
};

int TransformBand(const void* ctx, int i) noexcept
{
    const TransformBands& t = *static_cast<const TransformBands*>(ctx);
    const auto k = std::upper_bound(t.firstBand.begin(), t.firstBand.end(), i) - t.firstBand.begin() - 1;
    const bxpicbuf_rect& part = t.parts[k];
    const long long rows = static_cast<long long>(part.bottom) - part.top;
    const long long j = i - t.firstBand[k], n = t.bands[k];
    const bxpicbuf_rect band = {part.left, static_cast<int>(part.top + rows * j / n), part.right,
                                static_cast<int>(part.top + rows * (j + 1) / n)};
    bxpicbuf_pic piece;
    bxpicbuf_init(&piece);
    bxpicbuf_sub_pic(&piece, t.dst, &band);
    // The parts lie inside dst, whose window lies inside the int range.
    const bxpicbuf_window at = {t.dstAt.nX + band.left, t.dstAt.nY + band.top, t.dstAt.nWidth, t.dstAt.nHeight};
    return bxpicbuf_transform_window(&piece, &at, t.src, t.srcAt, t.map, t.interp, t.fast);
}

// The bytes of a row of pic's pixels, its pixel size checked; -1 for a
// record whose rows do not lie inside its block of nSize bytes, or whose
// counts no call takes.
long long RowBytes(const bxpicbuf_pic& pic) noexcept
{
    if (pic.pData == nullptr || pic.nWidth < 0 || pic.nHeight < 0 || pic.nComp < 1 || pic.nComp > 4 ||
        pic.nBpc < 1 || pic.nBpc > 64)
        return -1;
    const long long row = static_cast<long long>(pic.nWidth) * pic.nComp * ((pic.nBpc + 7) / 8);
    if (pic.nHeight > 0 && (pic.nStride < row ||
                            static_cast<long long>(pic.nHeight - 1) * pic.nStride + row > pic.nSize))
        return -1;
    return row;
}

// Rows y0 to y1 of pic, a record as the package makes for a band (a single
// row's step is its own bytes).
bxpicbuf_pic Rows(const bxpicbuf_pic& pic, long long row, int y0, int y1) noexcept
{
    bxpicbuf_pic band = pic;
    band.pData = pic.pData + static_cast<std::ptrdiff_t>(y0) * pic.nStride;
    band.nHeight = y1 - y0;
    band.nStride = band.nHeight > 1 ? pic.nStride : static_cast<int>(row);
    band.nSize = static_cast<int>(static_cast<long long>(band.nHeight - 1) * band.nStride + row);
    return band;
}

// One banded per-pixel call: two pictures of one height, cut alike.
struct PerPixelBands
{
    int call;
    bxpicbuf_pic a, b;
    long long rowA, rowB;
    unsigned comp;
    int bands;
};

int PerPixelBand(const void* ctx, int i) noexcept
{
    const PerPixelBands& t = *static_cast<const PerPixelBands*>(ctx);
    const long long h = t.a.nHeight;
    const int y0 = static_cast<int>(h * i / t.bands), y1 = static_cast<int>(h * (i + 1) / t.bands);
    bxpicbuf_pic a = Rows(t.a, t.rowA, y0, y1), b = Rows(t.b, t.rowB, y0, y1);
    switch (t.call) {
    case 0:
        bxpicbuf_plus(&a, &b);
        return 0;
    case 1:
        return bxpicbuf_convert_rgb_to_yuv(&a, &b);
    case 2:
        return bxpicbuf_convert_yuv_to_rgb(&a, &b);
    case 3:
        return bxpicbuf_extract_component(&a, t.comp, &b);
    default:
        return bxpicbuf_insert_component(&a, t.comp, &b);
    }
}

}  // namespace

extern "C" int bxpicbuf_bands_per_pixel(int call, bxpicbuf_pic* a, bxpicbuf_pic* b, unsigned comp, int bands,
                                        int threads) noexcept
{
    if (call < 0 || call > 4 || a == nullptr || b == nullptr || a->nHeight != b->nHeight)
        return -1;
    PerPixelBands t{call, *a, *b, RowBytes(*a), RowBytes(*b), comp, std::min(std::max(bands, 1), a->nHeight)};
    if (t.rowA < 0 || t.rowB < 0)
        return -1;
    if (t.a.nHeight == 0)
        return 0;
    // The same picture is cut into the same bands; pictures that only
    // partly share bytes are run on one thread, in the plain order.
    const bool same = a->pData == b->pData && a->nStride == b->nStride && t.rowA == t.rowB;
    if (!same && MayShareBytes(*a, t.rowA, *b, t.rowB))
        threads = 1;
    return RunBands(PerPixelBand, &t, t.bands, threads);
}

extern "C" int bxpicbuf_bands_transform_window(bxpicbuf_pic* dst, const bxpicbuf_window* dst_at,
                                               const bxpicbuf_rect* parts, const int* bands, int part_count,
                                               const bxpicbuf_pic* src, const bxpicbuf_window* src_at,
                                               const bxpicbuf_map* map, int interp, int fast, int threads) noexcept
{
    if (dst == nullptr || dst_at == nullptr || src == nullptr || src_at == nullptr || map == nullptr ||
        part_count < 0 || (part_count > 0 && (parts == nullptr || bands == nullptr)))
        return -1;
    // The bands' records point into dst's block: its rows must lie there.
    // Band corners are shifted by dst_at; where dst's pixels would pass the
    // int range there, the window call would refuse anyway.
    if (RowBytes(*dst) < 0 || static_cast<long long>(dst_at->nX) + dst->nWidth > INT_MAX ||
        static_cast<long long>(dst_at->nY) + dst->nHeight > INT_MAX)
        return -1;
    TransformBands t{dst, *dst_at, parts, {}, {}, src, src_at, map, interp, fast};
    try {
        t.firstBand.reserve(static_cast<std::size_t>(part_count) + 1);
        t.bands.reserve(static_cast<std::size_t>(part_count));
    } catch (...) {
        return -1;
    }
    long long count = 0;
    for (int k = 0; k < part_count; ++k) {
        const bxpicbuf_rect& p = parts[k];
        if (p.left < 0 || p.top < 0 || p.left > p.right || p.top > p.bottom || p.right > dst->nWidth ||
            p.bottom > dst->nHeight)
            return -1;
        for (int e = 0; e < k; ++e) {
            if (Overlap(p, parts[e]))
                return -1;
        }
        const int rows = p.left < p.right ? p.bottom - p.top : 0;
        const int n = std::min(std::max(bands[k], 1), rows);
        t.firstBand.push_back(count);
        t.bands.push_back(n);
        count += n;
    }
    t.firstBand.push_back(count);
    if (count > INT_MAX)
        return -1;
    // Threads would race over shared bytes where the single calls only leave
    // them unspecified.
    if (MayShareBytes(*dst, ResampledRowBytes(*dst), *src, ResampledRowBytes(*src)))
        threads = 1;
    return RunBands(TransformBand, &t, static_cast<int>(count), threads);
}

extern "C" int bxpicbuf_bands_pool_threads(void) noexcept
{
    Pool* pool = g_pool.load(std::memory_order_acquire);
    return pool != nullptr && pool->Pid() == getpid() ? pool->Threads() : 0;
}
